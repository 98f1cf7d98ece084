#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// The one modal message box: a title, a message, one button that closes it and, in the
// check-box mode, a box that silences a tip for good. Each message gets a new popup; once
// shown it belongs to PopupHost, which deletes it after it has closed. Its QML file only
// draws these properties and forwards the two presses.
class MyPopupComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString message READ message NOTIFY contentChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY contentChanged)
    Q_PROPERTY(QString noShowMessage READ noShowMessage NOTIFY contentChanged)
    Q_PROPERTY(QString uniqueID READ uniqueID NOTIFY contentChanged)
    Q_PROPERTY(bool removeView READ removeView NOTIFY contentChanged)
    Q_PROPERTY(bool checkBoxVisible READ checkBoxVisible NOTIFY contentChanged)
    Q_PROPERTY(bool checked READ checked NOTIFY checkedChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QObject *activeView READ activeView NOTIFY contentChanged)
    Q_PROPERTY(bool dimsScreen READ dimsScreen NOTIFY contentChanged)
    Q_PROPERTY(qreal x READ x NOTIFY geometryChanged)
    Q_PROPERTY(qreal y READ y NOTIFY geometryChanged)
    Q_PROPERTY(qreal width READ width NOTIFY geometryChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY geometryChanged)

public:
    explicit MyPopupComponent(QObject *parent = nullptr);

    Q_INVOKABLE void show(const QString &title = tr("Information"),
                          const QString &message = QString(),
                          const QString &closeLabel = tr("Close"));
    Q_INVOKABLE void showMessage(const QString &title = tr("Information"),
                                 const QString &message = QString(),
                                 const QString &closeLabel = tr("Close"), bool removeView = false);
    Q_INVOKABLE void showWithCheckbox(const QString &title = tr("Information"),
                                      const QString &message = QString(),
                                      const QString &noShowMessage = QString(),
                                      const QString &uniqueID = QString(),
                                      const QString &closeLabel = tr("Close"));
    // Sizes and places the popup over the active screen.
    Q_INVOKABLE void center();

    // Input forwarded from the QML file.
    Q_INVOKABLE void checkBoxPressed(bool checked);
    Q_INVOKABLE void buttonClosePressed();

    QString title() const { return fields.title; }
    QString message() const { return fields.message; }
    QString closeLabel() const { return fields.closeLabel; }
    QString noShowMessage() const { return fields.noShowMessage; }
    QString uniqueID() const { return fields.uniqueID; }
    bool removeView() const { return fields.removeView; }
    bool checkBoxVisible() const { return fields.checkBoxVisible; }
    bool checked() const { return fields.checked; }
    bool isOpen() const { return open; }
    QObject *activeView() const { return view; }
    // Whether the popup's own layer darkens the screen below: every screen but the meeting
    // screen, which shows its own dark backdrop under a popup.
    bool dimsScreen() const { return !isMeetingScreen(view); }
    qreal x() const { return left; }
    qreal y() const { return top; }
    qreal width() const { return boxWidth; }
    qreal height() const { return boxHeight; }
    // The drawn height, reported by the QML file; the popup stays centred as it changes.
    void setHeight(qreal height);

    // Class name of the meeting screen, whose dark backdrop an open popup shows.
    static constexpr const char *MEETING_SCREEN_CLASS = "AfterHostLoginView";
    static bool isMeetingScreen(const QObject *screen);

signals:
    void closed();
    void contentChanged();
    void checkedChanged();
    void openChanged();
    void geometryChanged();

private:
    void takeActiveScreen();
    void openOverScreen();
    static void setBackdropVisible(QObject *screen, bool visible);

    // The popup's state, by the names of its fields.
    struct Fields
    {
        QString title;
        QString message;
        QString closeLabel;
        QString noShowMessage;
        QString uniqueID;
        bool removeView = false;
        bool checkBoxVisible = false;
        bool checked = false;
    };
    Fields fields;
    bool open = false;
    QPointer<QObject> view;
    qreal left = 0;
    qreal top = 0;
    qreal boxWidth = 0;
    qreal boxHeight = 0;
};
