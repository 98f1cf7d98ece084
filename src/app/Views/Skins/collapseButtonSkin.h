#pragma once

#include <QObject>
#include <QString>
#include <QVariantAnimation>

// The image element of a skin: what it shows.
class SkinImage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)

public:
    SkinImage(const QString &source, QObject *parent);

    QString source() const { return shown; }
    void setSource(const QString &source);

signals:
    void sourceChanged();

private:
    QString shown;
};

// The blink of a skin: its opacity pulses with a power easing a few times, then the effect
// ends on its own. Ending, whether on its own or asked, leaves the opacity at 1.
class BlinkEffect : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

public:
    static constexpr int PULSE_MS = 900;
    static constexpr int PULSES = 6;
    static constexpr double FAINTEST = 0.25;

    explicit BlinkEffect(QObject *parent);

    bool isPlaying() const { return playing; }
    // Starts again from full opacity when already playing.
    Q_INVOKABLE void play();
    Q_INVOKABLE void end();

signals:
    void isPlayingChanged();
    void effectStart();
    void opacityChanged(double opacity);
    void effectEnd();

private:
    void finish();

    QVariantAnimation pulse;
    bool playing = false;
};

// The state of the skin of the toggle that collapses the meeting screen's bottom bar: which
// picture its image element shows, its opacity and its blink. Its QML, collapseButtonSkin.qml,
// draws it. The blink calls for the user's attention after a change of rights made while the
// bar was collapsed: the picture turns red and stays red until the toggle is tapped, also after
// the pulses have ended.
class collapseButtonSkin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BlinkEffect *blinking READ blinking CONSTANT)
    Q_PROPERTY(SkinImage *upImgCtnr READ upImgCtnr CONSTANT)
    Q_PROPERTY(QString upImg READ upImg CONSTANT)
    Q_PROPERTY(QString upImgRed READ upImgRed CONSTANT)
    Q_PROPERTY(QString selectedImg READ selectedImg CONSTANT)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
    Q_PROPERTY(bool callingAttention READ callingAttention NOTIFY callingAttentionChanged)

public:
    static constexpr const char *UP_IMG = "qrc:/app/Views/Skins/images/collapse.svg";
    static constexpr const char *UP_IMG_RED = "qrc:/app/Views/Skins/images/collapse_red.svg";
    static constexpr const char *SELECTED_IMG = "qrc:/app/Views/Skins/images/collapse_selected.svg";

    explicit collapseButtonSkin(QObject *parent);

    BlinkEffect *blinking() const { return effect; }
    SkinImage *upImgCtnr() const { return container; }
    QString upImg() const { return QString::fromLatin1(UP_IMG); }
    QString upImgRed() const { return QString::fromLatin1(UP_IMG_RED); }
    QString selectedImg() const { return QString::fromLatin1(SELECTED_IMG); }
    double opacity() const { return shownOpacity; }
    // The effect runs, or has run and left the red picture up.
    bool callingAttention() const;

    // What a tap on the toggle does to its skin, whether or not it ever blinked.
    Q_INVOKABLE void restoreNormalLook();

signals:
    void opacityChanged();
    void callingAttentionChanged();

private:
    void setOpacity(double value);

    BlinkEffect *effect;
    SkinImage *container;
    double shownOpacity = 1;
};
