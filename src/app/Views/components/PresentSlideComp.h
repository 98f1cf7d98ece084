#pragma once

#include "Views/components/MeetingPod.h"
#include "Views/components/PresentSlideLists.h"
#include "Views/components/SlideZoom.h"
#include "Views/components/colorpicker/ColorPicker.h"
#include "model/vocs/PresentationEntry.h"
#include "model/vocs/events/UpdatePresenterSlideObjectEvent.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <optional>

class QNetworkReply;

// The slide pod. On the host's device it lists the host's presentations, downloads the chosen
// one picture after picture, shows one slide with a strip of thumbnails and a page list, and
// writes every step into the meeting's slide record. On a guest's device it only follows that
// record: it downloads the presentation the record names, shows its slide and repeats the
// host's strokes and pointer.
//
// Annotations are kept twice: as fractions of the layer for the record, so that every client
// draws them at its own size, and as layer pixels for drawing, so that a line keeps its place
// until the next record or reset even when the slide area changes size.
class PresentSlideComp : public MeetingPod
{
    Q_OBJECT
    Q_PROPERTY(PresentationList *dd_slides READ ddSlides CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(PageList *dd_pageNo READ ddPageNo CONSTANT)
    Q_PROPERTY(int pageNoSelectedIndex READ pageNoSelectedIndex NOTIFY pageNoChanged)
    Q_PROPERTY(QString pageNoPrompt READ pageNoPrompt NOTIFY pageNoChanged)
    Q_PROPERTY(bool pageNoEnabled READ pageNoEnabled NOTIFY pageNoChanged)
    Q_PROPERTY(ThumbnailList *pages READ pages CONSTANT)
    // The strip's scroll position: the drawing reports where a flick left it, the previous and
    // next buttons step from there.
    Q_PROPERTY(
        qreal stripContentX READ stripContentX WRITE setStripContentX NOTIFY stripContentXChanged)
    Q_PROPERTY(QString imgSlide READ imgSlide NOTIFY slideShownChanged)
    Q_PROPERTY(qreal imgSlideWidth READ imgSlideWidth NOTIFY slideShownChanged)
    Q_PROPERTY(qreal imgSlideHeight READ imgSlideHeight NOTIFY slideShownChanged)
    Q_PROPERTY(int currentSlide READ currentSlide NOTIFY slideShownChanged)
    Q_PROPERTY(int arrivedCount READ arrivedCount NOTIFY picturesChanged)
    Q_PROPERTY(bool loaderimage READ loaderimage NOTIFY loadingChanged)
    Q_PROPERTY(QString loadMessage READ loadMessage NOTIFY loadingChanged)
    Q_PROPERTY(QString selectedTool READ selectedTool NOTIFY toolChanged)
    Q_PROPERTY(StrokeList *drawingArea READ drawingArea CONSTANT)
    Q_PROPERTY(bool pointerVisible READ pointerVisible NOTIFY pointerChanged)
    Q_PROPERTY(QVariantList pointer READ pointerPolygon NOTIFY pointerChanged)
    Q_PROPERTY(ColorPicker *cp READ cp CONSTANT)
    Q_PROPERTY(bool isHost READ isHost NOTIFY hostChanged)
    // A guest's closer look at the slide.
    Q_PROPERTY(SlideZoom *slideZoom READ slideZoom CONSTANT)

public:
    static constexpr const char *DELETE_PRESENTATION = "deletePresentationEvent";
    static constexpr qreal SLIDE_MARGIN = 20;
    static constexpr int REPLAY_DELAY_MS = 500;
    static constexpr qreal STROKE_WIDTH = 3;
    static constexpr qreal SCROLL_STEP = 50;
    // The slide width at which the pointer mark has its own size of 80 pixels.
    static constexpr qreal POINTER_SLIDE_WIDTH = 640;
    static constexpr const char *LOAD_FAILED_MESSAGE =
        QT_TR_NOOP("The presentation could not be loaded completely.");

    struct Position
    {
        double x = 0;
        double y = 0;
    };
    struct Stroke
    {
        quint32 color = 0;
        QList<Position> obj;
    };

    explicit PresentSlideComp(QObject *parent = nullptr);
    ~PresentSlideComp() override;

    // The host's presentation list answer.
    void populatePresentSlides(const QString &answer);
#ifndef Q_MOC_RUN
    // A guest applies the meeting's slide record.
    void slideOptionSetting(const rtmp::amf::Value &record);
#endif

    // Host input, from the QML or a test.
    Q_INVOKABLE void dd_slides_changeHandler(int index);
    Q_INVOKABLE void dd_pageNo_changeHandler(int index);
    Q_INVOKABLE void pageTapped(int index);
    Q_INVOKABLE void btnPrevious_clickHandler();
    Q_INVOKABLE void btnNext_clickHandler();
    Q_INVOKABLE void btn_refresh_clickHandler();
    Q_INVOKABLE void btn_delete_clickHandler();
    Q_INVOKABLE void btnDraw_clickHandler();
    Q_INVOKABLE void btnPoint_clickHandler();
    Q_INVOKABLE void btnClear_clickHandler();
    // Positions in pixels of the picture (the annotation layer lies exactly over it).
    Q_INVOKABLE void slideTapped(qreal x, qreal y);
    Q_INVOKABLE void slidePressed(qreal x, qreal y);
    Q_INVOKABLE void slideMoved(qreal x, qreal y);
    Q_INVOKABLE void slideReleased(qreal x, qreal y);

    // Sizes the drawing reports.
    Q_INVOKABLE void setSlideAreaSize(qreal width, qreal height);
    Q_INVOKABLE void setStripGeometry(qreal viewWidth, qreal contentWidth, qreal height);

    void resetGraphicControls();

    PresentationList *ddSlides()
    {
        return &presentations;
    }
    int selectedIndex() const
    {
        return selected;
    }
    std::optional<PresentationEntry> selectedItem() const;
    PageList *ddPageNo()
    {
        return &pageList;
    }
    int pageNoSelectedIndex() const
    {
        return pageNoIndex;
    }
    QString pageNoPrompt() const
    {
        return pagePrompt;
    }
    bool pageNoEnabled() const
    {
        return pageEnabled;
    }
    ThumbnailList *pages()
    {
        return &thumbnails;
    }
    qreal stripContentX() const
    {
        return stripX;
    }
    void setStripContentX(qreal x);
    QString imgSlide() const
    {
        return shownKey;
    }
    qreal imgSlideWidth() const
    {
        return shownSize.width();
    }
    qreal imgSlideHeight() const
    {
        return shownSize.height();
    }
    int currentSlide() const
    {
        return current;
    }
    int arrivedCount() const
    {
        return int(pictures.size());
    }
    QString slidePath() const
    {
        return path;
    }
    int totalSlides() const
    {
        return total;
    }
    bool loaderimage() const
    {
        return loading;
    }
    QString loadMessage() const
    {
        return message;
    }
    QString selectedTool() const
    {
        return tool;
    }
    quint32 selectedColor() const
    {
        return colour;
    }
    StrokeList *drawingArea()
    {
        return &layer;
    }
    // The strokes as the last record or the host's own drawing gave them, as fractions.
    const QList<Stroke> &drawArray() const
    {
        return strokes;
    }
    std::optional<Position> drawPoints() const
    {
        return pointerAt;
    }
    bool pointerVisible() const
    {
        return pointerPixel.has_value();
    }
    std::optional<QPointF> pointerPixels() const
    {
        return pointerPixel;
    }
    QVariantList pointerPolygon() const;
    ColorPicker *cp()
    {
        return &picker;
    }
    SlideZoom *slideZoom()
    {
        return &zoom;
    }
    bool isHost() const;
    bool replayPending() const
    {
        return isdraw;
    }

signals:
    void deletePresentationEvent();
    void updatePresenterSharedObject(const UpdatePresenterSlideObjectEvent &event);
    void selectedIndexChanged();
    void pageNoChanged();
    void stripContentXChanged();
    void slideShownChanged();
    void picturesChanged();
    void loadingChanged();
    void toolChanged();
    void pointerChanged();
    void hostChanged();

private:
    struct Picture
    {
        QString key;
        QSizeF size;
    };

    void loadSlides();
    void downloadSlideImage();
    void checkLoaders(QNetworkReply *reply);
    void finishLoading();
    void loadFailed();
    void loadNextSlide();
    void fitSlide();
    void populatePages();
    void setSelectedPageFromPageList();
    void clearPictures();
    void abandonLoading();
    void setLoading(bool on, const QString &text = {});
    void setTool(const QString &name);
    void removeSlidePicture();
    void clearAnnotations();
    void clearPointer();
    void drawHostPointer(const Position &at);
    void forgetReplay();
    // The picture of the current slide is the one shown (perhaps not yet at a size).
    bool currentPictureShown() const;
    // Draws the strokes and the pointer that a record gave before there was a picture for them.
    void placeAnnotations();
    QSizeF layerSize() const
    {
        return shownSize;
    }
    Position toPosition(qreal x, qreal y) const;
    void imgSlide_completeHandler();
#ifndef Q_MOC_RUN
    // False when the record's address is not one to fetch; nothing is loaded then.
    bool startLoading(const rtmp::amf::Value &viewerInfo, int slide);
    void showSlide(int slide);
    void replay(const rtmp::amf::Value &action);
    void drawShape(const rtmp::amf::Value &info);
    void drawPoint(const rtmp::amf::Value &where);
    void writeRecord(const char *kind);
    rtmp::amf::Value getFirstIndex(const QString &kind) const;
    rtmp::amf::Value getSecondIndex(const QString &kind) const;
    rtmp::amf::Value getThirdIndex(const QString &kind) const;
    rtmp::amf::Value getFourthIndex(const QString &kind) const;
    rtmp::amf::Value viewerEntry() const;
    rtmp::amf::Value strokesValue() const;

    rtmp::amf::Value drawingObject;
#endif

    PresentationList presentations;
    PageList pageList;
    ThumbnailList thumbnails;
    StrokeList layer;
    ColorPicker picker;
    SlideZoom zoom;
    QString zoomedKey;

    int selected = -1;
    QString path;
    int total = 0;
    int loadedImage = 0;
    int current = 0;
    QList<Picture> pictures;
    struct Loader
    {
        QString path;
        quint64 chain = 0;
        QPointer<QNetworkReply> reply;
    };
    QList<Loader> loaders;
    // Counts the loadings started, so that a reply tells which one it belongs to.
    quint64 chain = 0;
    bool loading = false;
    QString message;

    int pageNoIndex = -1;
    QString pagePrompt = tr("N/A");
    bool pageEnabled = false;
    qreal stripX = 0;
    qreal stripView = 0;
    qreal stripContent = 0;
    qreal stripHeight = 100;

    QSizeF area;
    QString shownKey;
    QSizeF shownSize;

    QString tool;
    quint32 colour = 0;
    QList<Stroke> strokes;
    std::optional<Position> pointerAt;
    std::optional<QPointF> pointerPixel;
    bool isMousedownForDraw = false;
    Stroke infoObject;
    bool isdraw = false;
    // Strokes or a pointer of a record wait for the slide's picture.
    bool annotationsUnplaced = false;
    quint64 replayTimer = 0;
};
