/*
 * Loads a deck picture by picture, shows the current one fitted to the slide area and keeps
 * strokes and pointer in step with it. A host's choice and a guest's record both enter the loop of
 * loadSlides, downloadSlideImage and checkLoaders, in which each arrival asks for the next
 * picture. loadNextSlide puts the current picture on show; on the host it also wipes the drawing
 * and emits a record, which slideOptionSetting takes apart on a guest. The path and the chain
 * number tie a reply to its loading, so a new loading must raise the chain before it fills the
 * picture list.
 */
#include "Views/components/PresentSlideComp.h"

#include "Views/components/SlidePictureStore.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/Timers.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

using rtmp::amf::Value;

namespace {

// A missing field still takes its place in the array as undefined, since the deck entry is read by
// position.
Value text(const std::optional<QString> &field)
{
    return field ? Value::string(field->toStdString()) : Value::undefined();
}

Value positionValue(const PresentSlideComp::Position &at)
{
    return Value::object({{"x", Value::number(at.x)}, {"y", Value::number(at.y)}});
}

// A record's slide number: a number or a numeric text, never below 0.
int slideIndex(const Value &value)
{
    const double number = value.toNumber();
    // The upper bound keeps the cast within int, as converting a larger double is undefined. 2.7
    // becomes 2, while NaN, -1 and 2e9 become 0.
    if (!std::isfinite(number) || number < 0 || number > 1e9)
        return 0;
    return int(number);
}

bool present(const Value &value)
{
    return !value.isNullish();
}

} // namespace

PresentSlideComp::PresentSlideComp(QObject *parent)
    : MeetingPod(QStringLiteral("presentSlide"), parent), presentations(this), pageList(this),
      thumbnails(this), layer(this), picker(this)
{
    picker.setObjectName(QStringLiteral("cp"));
    connect(&picker, &ColorPicker::change, this, [this] { colour = picker.currentValue(); });
    connect(UtilityClass::getInstance(), &UtilityClass::isHostChanged, this,
            &PresentSlideComp::hostChanged);
    // Every slide shown starts fitted; only a guest may look closer.
    zoom.setEnabled(!isHost());
    connect(this, &PresentSlideComp::hostChanged, this, [this] { zoom.setEnabled(!isHost()); });
    connect(this, &PresentSlideComp::slideShownChanged, this, [this] {
        zoom.setPicture(shownSize);
        // slideShownChanged also follows a mere change of the area's size; comparing keys keeps
        // the zoom in that case and resets it when another picture is shown.
        if (zoomedKey != shownKey)
            zoom.reset();
        zoomedKey = shownKey;
    });
}

PresentSlideComp::~PresentSlideComp()
{
    // Replies belong to the shared network manager and outlive the pod; the replay timer is
    // guarded by its context, stopped here all the same so that nothing of this pod stays queued.
    abandonLoading();
    if (replayTimer)
        PlatformServices::timers()->stop(replayTimer);
    // The picture store is shared, so the keys this pod holds have to be released before it goes.
    clearPictures();
}

bool PresentSlideComp::isHost() const
{
    return UtilityClass::getInstance()->isHost();
}

void PresentSlideComp::populatePresentSlides(const QString &answer)
{
    // The old index says nothing about the new rows, so it goes before the list is replaced and
    // cannot pick an unrelated entry.
    selected = -1;
    presentations.reset(PresentationEntry::parseList(answer));
    emit selectedIndexChanged();
}

std::optional<PresentationEntry> PresentSlideComp::selectedItem() const
{
    // Covers both -1 for no selection and an index beyond the list's end.
    if (selected < 0 || selected >= presentations.rowCount())
        return std::nullopt;
    return presentations.entry(selected);
}

// ---- loading -------------------------------------------------------------------------------

void PresentSlideComp::dd_slides_changeHandler(int index)
{
    if (!isHost() || index < 0 || index >= presentations.rowCount())
        return;
    selected = index;
    emit selectedIndexChanged();
    const PresentationEntry &entry = presentations.entry(index);
    current = 0;
    loadedImage = 0;
    // Passing no text also drops the failure message of an earlier loading.
    setLoading(true);
    total = entry.slideCount();
    path = entry.url.value_or(QString());
    // Pictures still on their way for an earlier choice arrive and are dropped.
    ++chain;
    clearPictures();
    thumbnails.reset({});
    removeSlidePicture();
    // removeSlidePicture stays silent when no picture was shown, yet the current slide has
    // changed, so the signal is sent here too.
    emit slideShownChanged();
    loadSlides();
}

void PresentSlideComp::loadSlides()
{
    // loadedImage counts requests, not arrivals. With a total of 3, three calls request slides 1
    // to 3 and the fourth finishes; a total of 0 finishes at once without any request.
    if (loadedImage < total)
        downloadSlideImage();
    else
        finishLoading();
}

void PresentSlideComp::downloadSlideImage()
{
    // Raised before the address is built because file numbers start at 1: the picture at index 0
    // comes from Slide1.jpg.
    ++loadedImage;
    const QUrl url(path + QStringLiteral("/Slide") + QString::number(loadedImage) +
                   QStringLiteral(".jpg"));
    QNetworkAccessManager *manager = MyURLService::getInstance()->networkAccessManager();
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    // Path and chain are stored as they are now, so that checkLoaders can compare them with the
    // values in force when the reply ends.
    loaders.append({path, chain, reply});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { checkLoaders(reply); });
}

void PresentSlideComp::checkLoaders(QNetworkReply *reply)
{
    // The reply is still emitting its finished signal here, so it may only be deleted once control
    // is back in the event loop.
    reply->deleteLater();
    int found = -1;
    for (int i = 0; i < loaders.size(); ++i) {
        if (loaders[i].reply == reply) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return;
    const Loader loader = loaders.takeAt(found);
    // A picture of an earlier choice ends its own chain and leaves the current one alone, also
    // when the same deck was chosen again meanwhile: two chains would append each picture twice.
    if (loader.path != path || loader.chain != chain)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status gives 0 from the empty attribute and passes if it reports no
    // error; any status other than 200, such as 204, counts as a failure.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && status != 200)) {
        loadFailed();
        return;
    }
    QImage image = QImage::fromData(reply->readAll());
    // Data that does not decode as an image ends the loading just as a network error does, since
    // skipping it would shift every later picture by one index.
    if (image.isNull()) {
        loadFailed();
        return;
    }
    // The size is read before the image is moved into the store and left empty.
    const QSizeF size = image.size();
    // One request runs at a time within a chain, so arrivals are appended in slide order and the
    // index in this list is the zero-based slide number.
    pictures.append({SlidePictureStore::instance()->put(std::move(image)), size});
    emit picturesChanged();
    loadSlides();
    // Tried after each arrival because the wanted slide may be further on: a guest sent to index 4
    // gets its picture when the fifth one arrives.
    loadNextSlide();
}

void PresentSlideComp::finishLoading()
{
    if (isHost()) {
        setLoading(false);
        loadNextSlide();
        // A new presentation list that came in during the download has cleared the selection; the
        // page list is then filled with 0 pages and the index below becomes -1.
        pageList.fill(selectedItem() ? selectedItem()->slideCount() : 0);
        pagePrompt = tr("Select Page No");
        pageEnabled = true;
        pageNoIndex = pageList.rowCount() > 0 ? 0 : -1;
        emit pageNoChanged();
        populatePages();
        setSelectedPageFromPageList();
        // This record names "None" in place of the deck, so guests take their slide off. The
        // "loaded" record that follows carries the deck entry without transition or action, which
        // guests read as slide 0.
        writeRecord("change");
        const QString loadedPath = path;
        PlatformServices::timers()->callLater(this, [this, loadedPath] {
            // A refresh or another choice in the same frame has its own records.
            if (path == loadedPath && !loading)
                writeRecord("loaded");
        });
        return;
    }
    loadNextSlide();
    // Stopping the earlier timer leaves one replay pending at most, the one whose id replayTimer
    // holds.
    if (replayTimer)
        PlatformServices::timers()->stop(replayTimer);
    replayTimer = PlatformServices::timers()->singleShot(REPLAY_DELAY_MS, this, [this] {
        // 0 stands for no pending timer; it is set first so that nothing later stops an id that
        // has already fired.
        replayTimer = 0;
        imgSlide_completeHandler();
    });
}

void PresentSlideComp::loadFailed()
{
    // Nothing more is requested; what arrived stays usable, and the host is told rather than
    // left waiting on a spinning indicator.
    abandonLoading();
    if (!isHost())
        return;
    setLoading(false, tr(LOAD_FAILED_MESSAGE));
    // Offers just the pictures that arrived, not the announced total. With 3 of 10 here and slide
    // index 5 current, the page index becomes 2.
    pageList.fill(int(pictures.size()));
    pagePrompt = tr("Select Page No");
    pageEnabled = !pictures.isEmpty();
    pageNoIndex = pictures.isEmpty() ? -1 : qMin(current, int(pictures.size()) - 1);
    emit pageNoChanged();
    populatePages();
}

void PresentSlideComp::setLoading(bool on, const QString &text)
{
    // The text is compared as well, so that clearing a failure message is reported even though
    // loading was already false.
    if (loading == on && message == text)
        return;
    loading = on;
    message = text;
    emit loadingChanged();
}

void PresentSlideComp::clearPictures()
{
    for (const Picture &picture : std::as_const(pictures))
        SlidePictureStore::instance()->release(picture.key);
    // Remembered before the list is emptied, so that the signal goes out afterwards and its
    // receivers read a count of 0.
    const bool had = !pictures.isEmpty();
    pictures.clear();
    if (had)
        emit picturesChanged();
}

void PresentSlideComp::abandonLoading()
{
    // An abort reports the end at once, possibly from the destructor: the reply is cut off from
    // this pod first, so that nothing of the pod runs on its behalf.
    ++chain;
    // The list is emptied before the first abort, so that nothing running during the aborts finds
    // a half-handled entry in it.
    const auto pending = std::exchange(loaders, {});
    for (const Loader &loader : pending) {
        // The pointer turns null by itself when the reply has been deleted elsewhere.
        if (!loader.reply)
            continue;
        disconnect(loader.reply, nullptr, this, nullptr);
        loader.reply->abort();
        loader.reply->deleteLater();
    }
}

// ---- showing -------------------------------------------------------------------------------

void PresentSlideComp::loadNextSlide()
{
    // The slide's picture has not arrived: the earlier one stays on show, and checkLoaders tries
    // again after the next arrival.
    if (current < 0 || current >= pictures.size())
        return;
    shownKey = pictures[current].key;
    fitSlide();
    if (!isHost())
        return;
    // Brings the page list along when the slide was changed by a tap on the picture or on a
    // thumbnail.
    if (pageNoIndex != current && current < pageList.rowCount()) {
        pageNoIndex = current;
        emit pageNoChanged();
    }
    // Strokes and pointer belong to the slide being left, so they go before the new slide is
    // announced.
    resetGraphicControls();
    writeRecord("changeSlide");
}

void PresentSlideComp::fitSlide()
{
    // Without a picture on show there is nothing to fit; the new area is used when loadNextSlide
    // comes here next.
    if (shownKey.isEmpty() || current < 0 || current >= pictures.size())
        return;
    const QSizeF picture = pictures[current].size;
    QSizeF shown;
    if (picture.height() > 0 && area.height() > 0 && area.width() > 0) {
        const qreal ratio = picture.width() / picture.height();
        const qreal areaRatio = area.width() / area.height();
        // The side that meets the area first gives up the margin, and the other follows from the
        // ratio. In an area of 800 by 600, a square picture becomes 580 by 580, and one of 1600 by
        // 900 becomes 780 by 438.75.
        if (ratio < areaRatio) {
            const qreal height = qMax<qreal>(0, area.height() - SLIDE_MARGIN);
            shown = {height * ratio, height};
        } else {
            const qreal width = qMax<qreal>(0, area.width() - SLIDE_MARGIN);
            shown = {width, width / ratio};
        }
    }
    shownSize = shown;
    emit slideShownChanged();
    // Applies to annotations that were waiting for a size. A plain change of size does not pass
    // here, so lines already drawn keep their pixels.
    if (annotationsUnplaced && currentPictureShown() && !shownSize.isEmpty())
        placeAnnotations();
}

void PresentSlideComp::setSlideAreaSize(qreal width, qreal height)
{
    const QSizeF size(qMax<qreal>(0, width), qMax<qreal>(0, height));
    if (size == area)
        return;
    area = size;
    if (!pictures.isEmpty())
        fitSlide();
}

// Takes the picture off show without giving up the deck: the pictures and the path stay, so the
// same deck can be shown again without a download.
void PresentSlideComp::removeSlidePicture()
{
    if (shownKey.isEmpty())
        return;
    shownKey.clear();
    shownSize = {};
    emit slideShownChanged();
}

void PresentSlideComp::populatePages()
{
    QList<ThumbnailList::Page> rows;
    // At the default strip height of 100 the image is 98 high; a picture twice as wide as high
    // then gets a width of 194 and a frame of 198.
    const qreal imageHeight = qMax<qreal>(0, stripHeight - 2);
    for (const Picture &picture : std::as_const(pictures)) {
        ThumbnailList::Page page;
        page.pictureKey = picture.key;
        const qreal ratio =
            picture.size.height() > 0 ? picture.size.width() / picture.size.height() : 1;
        page.image = {qMax<qreal>(0, imageHeight * ratio - 2), imageHeight};
        page.frameWidth = page.image.width() + 4;
        rows.append(page);
    }
    thumbnails.reset(std::move(rows));
}

void PresentSlideComp::setSelectedPageFromPageList()
{
    thumbnails.mark(current);
}

void PresentSlideComp::setStripGeometry(qreal viewWidth, qreal contentWidth, qreal height)
{
    stripView = viewWidth;
    stripContent = contentWidth;
    // A height of 0 is ignored, so the thumbnails keep their last usable size.
    if (height > 0 && height != stripHeight) {
        stripHeight = height;
        if (thumbnails.rowCount() > 0) {
            // populatePages builds its rows without a mark, so the marked row is looked up first
            // and marked again afterwards.
            const int marked = [this] {
                for (int i = 0; i < thumbnails.pages().size(); ++i)
                    if (thumbnails.pages()[i].marked)
                        return i;
                return -1;
            }();
            populatePages();
            thumbnails.mark(marked);
        }
    }
    // With content 500 wide in a view of 300 the limit is 200, and a position of 260 is pulled
    // back to it. Content narrower than the view gives 0.
    const qreal limit = qMax<qreal>(0, stripContent - stripView);
    if (stripX > limit) {
        stripX = limit;
        emit stripContentXChanged();
    }
}

void PresentSlideComp::setStripContentX(qreal x)
{
    // Taken as the drawing reports it, also past either end while a flick bounces back.
    if (!std::isfinite(x) || x == stripX)
        return;
    stripX = x;
    emit stripContentXChanged();
}

void PresentSlideComp::btnPrevious_clickHandler()
{
    // Besides having nothing to scroll, shorter content would give the clamp below an upper bound
    // under its lower one, which is undefined.
    if (stripContent <= stripView)
        return;
    // The stored position may lie past an end during a bounce, so the step starts from the nearest
    // valid one: from 30 or from -10 the result is 0.
    const qreal from = std::clamp<qreal>(stripX, 0, stripContent - stripView);
    setStripContentX(qMax<qreal>(0, from - SCROLL_STEP));
}

void PresentSlideComp::btnNext_clickHandler()
{
    if (stripContent <= stripView)
        return;
    const qreal limit = stripContent - stripView;
    const qreal from = std::clamp<qreal>(stripX, 0, limit);
    // The last step is cut short at the limit: with a limit of 200, a position of 170 moves to 200
    // and not to 220.
    setStripContentX(qMin(limit, from + SCROLL_STEP));
}

// ---- host actions --------------------------------------------------------------------------

void PresentSlideComp::dd_pageNo_changeHandler(int index)
{
    if (!isHost() || index < 0 || index >= pageList.rowCount())
        return;
    pageNoIndex = index;
    emit pageNoChanged();
    current = pageList.slideNumber(index);
    loadNextSlide();
}

void PresentSlideComp::pageTapped(int index)
{
    if (!isHost() || index < 0 || index >= thumbnails.rowCount())
        return;
    // Thumbnails are built from the picture list in its order, so the row number is also the
    // slide's index.
    current = index;
    loadNextSlide();
}

void PresentSlideComp::btn_refresh_clickHandler()
{
    if (!isHost())
        return;
    pageList.clear();
    pagePrompt = tr("N/A");
    pageEnabled = false;
    pageNoIndex = -1;
    emit pageNoChanged();
    selected = -1;
    emit selectedIndexChanged();
    removeSlidePicture();
    clearPictures();
    thumbnails.reset({});
    // Replies under way are cut off before the path and counters are reset, so that none of them
    // adds a picture to the emptied pod.
    abandonLoading();
    // An empty path also cancels a "loaded" record still queued by finishLoading, which compares
    // the path it was queued with.
    path.clear();
    total = 0;
    loadedImage = 0;
    current = 0;
    setLoading(false);
    // Sent again because removeSlidePicture reported before the current slide went back to 0, or
    // not at all.
    emit slideShownChanged();
    resetGraphicControls();
    writeRecord("refresh");
}

void PresentSlideComp::btn_delete_clickHandler()
{
    if (!isHost() || !selectedItem())
        return;
    // Nothing is removed here; the list and the selection stay until populatePresentSlides
    // receives a new answer.
    emit deletePresentationEvent();
}

// ---- annotations ---------------------------------------------------------------------------

void PresentSlideComp::setTool(const QString &name)
{
    if (tool == name)
        return;
    tool = name;
    emit toolChanged();
}

void PresentSlideComp::btnDraw_clickHandler()
{
    setTool(QStringLiteral("draw"));
    clearPointer();
}

void PresentSlideComp::btnPoint_clickHandler()
{
    // Unlike the draw tool, which hides the pointer, this one leaves the strokes in place: a
    // "point" record carries both.
    setTool(QStringLiteral("point"));
}

void PresentSlideComp::btnClear_clickHandler()
{
    resetGraphicControls();
    if (isHost())
        writeRecord("clear");
}

void PresentSlideComp::resetGraphicControls()
{
    setTool(QString());
    clearAnnotations();
    clearPointer();
    annotationsUnplaced = false;
    isMousedownForDraw = false;
    // Set here as well as in the picker, so that both agree even if the picker reports no change.
    colour = 0;
    picker.setCurrentColor(0);
}

PresentSlideComp::Position PresentSlideComp::toPosition(qreal x, qreal y) const
{
    const QSizeF size = layerSize();
    // Pixels become fractions of the shown picture: x 160 on a width of 640 is 0.25. A picture
    // without a size gives 0 instead of a division by zero.
    return {size.width() > 0 ? x / size.width() : 0, size.height() > 0 ? y / size.height() : 0};
}

void PresentSlideComp::slideTapped(qreal x, qreal y)
{
    if (!isHost() || shownKey.isEmpty())
        return;
    // With no tool chosen a tap goes one slide forward, as far as pictures have arrived; on the
    // last of them it does nothing.
    if (tool.isEmpty()) {
        if (current + 1 < pictures.size()) {
            ++current;
            loadNextSlide();
        }
        return;
    }
    if (tool == QLatin1String("point")) {
        // The position is stored before the record is written, since getThirdIndex reads it from
        // there.
        pointerAt = toPosition(x, y);
        drawHostPointer(*pointerAt);
        writeRecord("point");
    }
}

void PresentSlideComp::slidePressed(qreal x, qreal y)
{
    if (!isHost() || tool != QLatin1String("draw") || shownKey.isEmpty())
        return;
    isMousedownForDraw = true;
    // The stroke in progress is kept apart from the finished ones and joins them on release. It
    // holds fractions for the record, while the layer gets the same point in pixels.
    infoObject = {colour, {toPosition(x, y)}};
    layer.begin(QColor::fromRgb(colour & 0xffffff), {x, y});
}

void PresentSlideComp::slideMoved(qreal x, qreal y)
{
    // The flag is set by slidePressed alone, which has checked for the host. A slide change in
    // mid-stroke clears it through resetGraphicControls, and the remaining moves and the release
    // are then ignored.
    if (!isMousedownForDraw || tool != QLatin1String("draw"))
        return;
    infoObject.obj.append(toPosition(x, y));
    layer.extend({x, y});
}

void PresentSlideComp::slideReleased(qreal x, qreal y)
{
    if (!isMousedownForDraw || tool != QLatin1String("draw"))
        return;
    isMousedownForDraw = false;
    infoObject.obj.append(toPosition(x, y));
    layer.extend({x, y});
    strokes.append(infoObject);
    infoObject = {};
    // The record carries all strokes of the slide, not just the new one: after the third stroke it
    // holds three. This suits guests, who wipe their drawing before they repeat it.
    writeRecord("draw");
}

// The fractions go with the drawing, so that what the pod reports is what it shows.
void PresentSlideComp::clearAnnotations()
{
    layer.clear();
    strokes.clear();
    // Strokes still waiting for their deck are wiped as well.
    forgetReplay();
}

void PresentSlideComp::clearPointer()
{
    // The fraction may be set without pixels while a picture is awaited, so it is cleared before
    // the early return.
    pointerAt.reset();
    if (!pointerPixel)
        return;
    pointerPixel.reset();
    emit pointerChanged();
}

void PresentSlideComp::drawHostPointer(const Position &at)
{
    const QSizeF size = layerSize();
    // Used for the host's own tap and for a guest's replay. While the slide has no size the result
    // is the corner, and the callers that replay a record arrange for it to be placed again.
    pointerPixel = QPointF(at.x * size.width(), at.y * size.height());
    emit pointerChanged();
}

QVariantList PresentSlideComp::pointerPolygon() const
{
    if (!pointerPixel)
        return {};
    static constexpr QPointF offsets[] = {{0, 0},   {50, 10}, {30, 20}, {80, 60},
                                          {60, 80}, {20, 30}, {10, 50}, {0, 0}};
    // The mark keeps its proportion to the slide: its own size on a slide shown
    // POINTER_SLIDE_WIDTH pixels wide, smaller on a phone, where it would hide a third of the
    // slide, larger on a tablet. Where it would run past the picture's right or bottom edge it
    // turns to point from the other side, its tip staying on the spot.
    const qreal scale = qBound<qreal>(0.35, shownSize.width() / POINTER_SLIDE_WIDTH, 2.0);
    const qreal reach = 80 * scale;
    const QPointF tip = *pointerPixel;
    // On a slide 640 wide the reach is 80: a tip at x 600 would end at 680, so the mark is
    // mirrored and extends to 520. A tip closer to the left edge than the reach is not mirrored,
    // as it would run out on that side.
    const qreal sx = tip.x() + reach > shownSize.width() && tip.x() >= reach ? -scale : scale;
    const qreal sy = tip.y() + reach > shownSize.height() && tip.y() >= reach ? -scale : scale;
    QVariantList points;
    for (const QPointF &offset : offsets)
        points.append(tip + QPointF(offset.x() * sx, offset.y() * sy));
    return points;
}

// ---- the record ----------------------------------------------------------------------------

Value PresentSlideComp::viewerEntry() const
{
    const std::optional<PresentationEntry> entry = selectedItem();
    if (!entry)
        return Value::array({Value::string("None")});
    // The order is part of the record's format: startLoading reads the address at 0 and the slide
    // count at 3.
    return Value::array(
        {text(entry->url), text(entry->name), text(entry->id), text(entry->totalSlides)});
}

Value PresentSlideComp::strokesValue() const
{
    std::vector<Value> list;
    list.reserve(strokes.size());
    for (const Stroke &stroke : strokes) {
        std::vector<Value> points;
        points.reserve(stroke.obj.size());
        for (const Position &at : stroke.obj)
            points.push_back(positionValue(at));
        list.push_back(Value::object({{"color", Value::number(double(stroke.color))},
                                      {"obj", Value::array(std::move(points))}}));
    }
    return Value::array(std::move(list));
}

Value PresentSlideComp::getFirstIndex(const QString &kind) const
{
    // Both kinds take the deck away from guests, even though the host may still have an entry
    // selected.
    const bool none = kind == QLatin1String("change") || kind == QLatin1String("refresh");
    return Value::object({
        {"name", Value::string("slideChange")},
        {"slideViewerInfo", none ? Value::array({Value::string("None")}) : viewerEntry()},
        {"transitionInfo", kind == QLatin1String("change") ? Value::null() : Value::array()},
    });
}

Value PresentSlideComp::getSecondIndex(const QString &kind) const
{
    if (kind != QLatin1String("changeSlide"))
        return Value::null();
    // The number is the zero-based index. A guest takes a transition before any action, wipes its
    // annotations and shows that slide.
    return Value::object({{"name", Value::string("transition")},
                          {"number", Value::integer(current)},
                          {"to", Value::string("right")}});
}

Value PresentSlideComp::getThirdIndex(const QString &kind) const
{
    if (kind == QLatin1String("change") || kind == QLatin1String("clear"))
        return Value::object(
            {{"name", Value::string("clear")}, {"currentSlide", Value::integer(0)}});
    if (kind == QLatin1String("draw"))
        return Value::object({{"name", Value::string("draw")},
                              {"currentSlide", Value::integer(current)},
                              {"info", strokesValue()}});
    if (kind == QLatin1String("point"))
        return Value::object({{"name", Value::string("point")},
                              {"currentSlide", Value::integer(current)},
                              {"info", strokesValue()},
                              {"where", positionValue(pointerAt.value_or(Position{}))}});
    return Value::null();
}

Value PresentSlideComp::getFourthIndex(const QString &kind) const
{
    // Repeats the third entry for a pointer; slideOptionSetting tests whether it is present and
    // takes the position from the third.
    return kind == QLatin1String("point") ? getThirdIndex(kind) : Value::null();
}

// Builds the record from the pod's state at the moment of the call, so callers change slide,
// strokes or pointer first. A kind that no helper knows, such as "loaded", gives the deck entry
// and three nulls.
void PresentSlideComp::writeRecord(const char *kindName)
{
    const QString kind = QString::fromLatin1(kindName);
    UpdatePresenterSlideObjectEvent event;
    event.sharedObjectdata = Value::array(
        {getFirstIndex(kind), getSecondIndex(kind), getThirdIndex(kind), getFourthIndex(kind)});
    emit updatePresenterSharedObject(event);
}

// ---- a guest follows the record ------------------------------------------------------------

bool PresentSlideComp::startLoading(const Value &viewerInfo, int slide)
{
    // What was remembered for an earlier deck belongs to none that will be shown now.
    forgetReplay();
    const QString base = QString::fromStdString(viewerInfo.at(0).toText());
    // The record comes from the meeting; only a web address is fetched from it.
    const QUrl url(base);
    const QString scheme = url.scheme().toLower();
    // Refused before anything is torn down, so the deck already loaded stays on show.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    abandonLoading();
    path = base;
    const double count = viewerInfo.at(3).toNumber();
    // The range is checked before the cast. A count that is missing, negative or 1e6 and more
    // becomes 0, and loadSlides then finishes without a request.
    total = std::isfinite(count) && count > 0 && count < 1e6 ? int(count) : 0;
    clearPictures();
    removeSlidePicture();
    loadedImage = 0;
    // May lie beyond the pictures that have arrived, or beyond the deck; loadNextSlide checks it
    // against the list each time.
    current = slide;
    emit slideShownChanged();
    loadSlides();
    return true;
}

void PresentSlideComp::forgetReplay()
{
    isdraw = false;
    drawingObject = Value();
}

void PresentSlideComp::showSlide(int slide)
{
    current = slide;
    // Reported here because loadNextSlide returns silently when the picture has not arrived,
    // although the current slide has changed.
    emit slideShownChanged();
    loadNextSlide();
}

void PresentSlideComp::slideOptionSetting(const Value &record)
{
    if (!record.isArray())
        return;
    const Value &viewerInfo = record.at(0).get("slideViewerInfo");
    if (!viewerInfo.isArray())
        return;
    const QString first = QString::fromStdString(viewerInfo.at(0).toText());
    const Value &transition = record.at(1);
    const Value &action = record.at(2);
    const Value &pointerEntry = record.at(3);

    // Path and pictures are kept, so a later record naming the same deck shows it at once.
    if (first == QLatin1String("None")) {
        clearAnnotations();
        clearPointer();
        removeSlidePicture();
        return;
    }
    // A transition takes precedence over an action. A record with neither, as "loaded" writes it,
    // opens the deck at slide 0.
    if (present(transition) || (!present(action) && !present(pointerEntry))) {
        clearAnnotations();
        clearPointer();
        setVisible(true);
        const int slide = present(transition) ? slideIndex(transition.get("number")) : 0;
        if (first != path)
            startLoading(viewerInfo, slide);
        else
            showSlide(slide);
        return;
    }
    if (!present(action))
        return;
    const QString name = QString::fromStdString(action.get("name").toText());
    const int slide = slideIndex(action.get("currentSlide"));
    if (name == QLatin1String("clear")) {
        clearAnnotations();
        clearPointer();
        return;
    }
    if (name == QLatin1String("draw") || name == QLatin1String("point")) {
        if (first != path) {
            // Remembered only for a deck that loads: a refused address would leave it for the
            // next deck, which would then show these strokes.
            if (startLoading(viewerInfo, slide)) {
                isdraw = true;
                drawingObject = action;
            }
        } else {
            // The slide comes first, because the strokes are turned into pixels with its size. The
            // wipe must precede the replay, as drawShape adds lines to the layer without clearing
            // it.
            showSlide(slide);
            clearAnnotations();
            replay(action);
        }
        return;
    }
    setVisible(true);
    if (first != path)
        startLoading(viewerInfo, slide);
    else
        showSlide(slide);
}

void PresentSlideComp::imgSlide_completeHandler()
{
    if (!isdraw)
        return;
    isdraw = false;
    // Copied before the member is emptied, since replay takes its argument by reference.
    const Value action = drawingObject;
    drawingObject = Value();
    replay(action);
}

void PresentSlideComp::replay(const Value &action)
{
    drawShape(action.get("info"));
    if (action.contains("where") && present(action.get("where")))
        drawPoint(action.get("where"));
}

bool PresentSlideComp::currentPictureShown() const
{
    // After a move to a slide still under way, the key on show names the earlier picture; the
    // comparison then fails and new strokes are held back.
    return !shownKey.isEmpty() && current >= 0 && current < pictures.size() &&
           pictures[current].key == shownKey;
}

void PresentSlideComp::placeAnnotations()
{
    annotationsUnplaced = false;
    // Whatever was drawn while the picture had no size stands at the layer's corner.
    layer.clear();
    const QSizeF size = layerSize();
    for (const Stroke &stroke : std::as_const(strokes)) {
        // Strokes keep the full colour value for the record; the mask leaves the 24 bits of red,
        // green and blue for drawing.
        StrokeList::Line line{QColor::fromRgb(stroke.color & 0xffffff), {}};
        for (const Position &at : stroke.obj)
            line.points.append({at.x * size.width(), at.y * size.height()});
        if (!line.points.isEmpty())
            layer.add(std::move(line));
    }
    if (pointerAt)
        drawHostPointer(*pointerAt);
}

void PresentSlideComp::drawShape(const Value &info)
{
    const QSizeF size = layerSize();
    // Strokes for a slide whose picture is not shown yet wait, as fractions, until it is; drawn
    // on a picture that has no size yet, they are drawn again once it has one.
    const bool placed = currentPictureShown();
    if (!placed || size.isEmpty())
        annotationsUnplaced = true;
    strokes.clear();
    for (std::size_t i = 0; i < info.size() && info.isArray(); ++i) {
        const Value &entry = info.at(i);
        const Value &colourValue = entry.get("color");
        quint32 rgb = 0;
        // A missing colour, or one sent as the text "undefined", is drawn in black.
        if (present(colourValue) &&
            !(colourValue.isString() && colourValue.asString() == "undefined")) {
            const double number = colourValue.toNumber();
            // The remainder brings the value into the range of quint32 before the cast: -255
            // becomes 255, and 4294967297 becomes 1.
            if (std::isfinite(number))
                rgb = quint32(std::fmod(std::fabs(number), 4294967296.0));
        }
        Stroke stroke{rgb, {}};
        StrokeList::Line line{QColor::fromRgb(rgb & 0xffffff), {}};
        const Value &points = entry.get("obj");
        for (std::size_t p = 0; p < points.size() && points.isArray(); ++p) {
            const Value &point = points.at(p);
            const Position at{point.get("x").toNumber(), point.get("y").toNumber()};
            // A point without usable coordinates is left out, and the stroke goes on with the next
            // one.
            if (!std::isfinite(at.x) || !std::isfinite(at.y))
                continue;
            stroke.obj.append(at);
            line.points.append({at.x * size.width(), at.y * size.height()});
        }
        strokes.append(stroke);
        // Without the right picture the stroke is just remembered; its pixels would otherwise
        // appear over the earlier slide.
        if (placed && !line.points.isEmpty())
            layer.add(std::move(line));
    }
}

void PresentSlideComp::drawPoint(const Value &where)
{
    const Position at{where.get("x").toNumber(), where.get("y").toNumber()};
    // Unusable coordinates leave the pointer as it was.
    if (!std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    pointerAt = at;
    if (currentPictureShown()) {
        drawHostPointer(at);
        if (layerSize().isEmpty())
            annotationsUnplaced = true;
        return;
    }
    annotationsUnplaced = true;
    // The old mark sits on another slide's picture, so it is hidden until placeAnnotations can
    // draw the new one.
    if (pointerPixel) {
        pointerPixel.reset();
        emit pointerChanged();
    }
}
