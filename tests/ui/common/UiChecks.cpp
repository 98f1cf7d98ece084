/*
 * Checks a Qt Quick window as a person meets it: texts that are cut or overlap, touch targets that
 * are too small, controls without an accessible name, and a look that strays from a stored
 * picture. The item checks share one walk down the visible items, which carries the opacity and
 * the visible area left by the ancestors, and each returns its faults as texts, none when all is
 * well. verifyShot grabs the window, runs the chosen item checks on each layer and compares the
 * picture once for the whole window. settle waits for popup frames and a drawn frame, which a
 * repeatable picture needs.
 */
#include "UiChecks.h"

#include "util/layout/Scaling.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <functional>

namespace UiChecks {

namespace {

// Where the walk stands: how opaque the item is drawn, the part of the window that its
// clipping ancestors let through, and whether a scrolled view holds it (where a row cut at
// the edge is expected).
struct Context
{
    // The product along the ancestors: an item at 0.5 inside a parent at 0.5 stands at 0.25.
    qreal opacity = 1;
    QRectF visibleArea;
    bool scrolled = false;
};

// Matches by class name along the inheritance chain, so Qt Quick's private classes need no private
// headers and QML types derived from them match too.
bool isA(const QObject *object, const char *className)
{
    return object->inherits(className);
}

// Makes the text by which a fault points to its item, such as: sendButton "Send" at (10, 20) 80 x
// 44 in chatPod/footer.
QString describe(const QQuickItem *item)
{
    QString name = item->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(item->metaObject()->className());
        // Types defined in QML carry a generated suffix: PodButton_QMLTYPE_12 becomes PodButton.
        // An underscore at the very start does not count, as cutting there would leave no name.
        name.truncate(name.indexOf(QLatin1Char('_')) > 0 ? name.indexOf(QLatin1Char('_'))
                                                         : name.size());
    }
    const QString text = item->property("text").toString();
    if (!text.isEmpty()) {
        name += QStringLiteral(" \"%1\"").arg(text.left(40));
    }
    // The path of named ancestors tells which pod or row holds it.
    QStringList path;
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty()) {
            // The climb meets the innermost ancestor first, so prepending puts the outermost one
            // first in the path.
            path.prepend(up->objectName());
        }
    }
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QStringLiteral("%1 at (%2, %3) %4 x %5%6")
        .arg(name)
        .arg(qRound(r.x()))
        .arg(qRound(r.y()))
        .arg(qRound(r.width()))
        .arg(qRound(r.height()))
        .arg(path.isEmpty() ? QString() : QStringLiteral(" in ") + path.join(QLatin1Char('/')));
}

// Visits an item before its children. The context is passed by value, so what one subtree does to
// it never reaches a sibling. An item that is hidden or all but transparent ends the walk for its
// whole subtree, since its children cannot be seen either.
void walk(QQuickItem *item, Context context,
          const std::function<void(QQuickItem *, const Context &)> &visit)
{
    if (!item->isVisible() || item->opacity() <= 0.01) {
        return;
    }
    context.opacity *= item->opacity();
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip()) {
        // The box is in window coordinates, like the area. Once nothing of the area is left,
        // nothing below this item can show.
        context.visibleArea &= box;
        if (context.visibleArea.isEmpty()) {
            return;
        }
    }
    visit(item, context);
    // Set after the visit, so it holds for the contents of the scrolled view and not for the view
    // itself.
    if (isA(item, "QQuickFlickable")) {
        context.scrolled = true;
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        walk(child, context, visit);
    }
}

void walkFrom(QQuickItem *root, const std::function<void(QQuickItem *, const Context &)> &visit)
{
    Context context;
    const QQuickWindow *window = root->window();
    // An item outside any window gets an area so large that in practice nothing counts as cut.
    context.visibleArea =
        window ? QRectF(QPointF(0, 0), QSizeF(window->size())) : QRectF(-1e6, -1e6, 2e6, 2e6);
    // The ancestors' visibility, opacity and clipping count too.
    for (QQuickItem *up = root->parentItem(); up; up = up->parentItem()) {
        if (!up->isVisible()) {
            return;
        }
        context.opacity *= up->opacity();
        if (up->clip()) {
            context.visibleArea &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        }
    }
    walk(root, context, visit);
}

// Blank texts paint nothing, so they can be neither cut nor overlapped.
bool isText(const QQuickItem *item)
{
    return isA(item, "QQuickText") && !item->property("text").toString().trimmed().isEmpty();
}

// The rectangle the text's glyphs cover, in the window's coordinates.
QRectF paintedRect(const QQuickItem *item)
{
    // The text block is placed inside the padded box by its alignment. With a width of 100,
    // paddings of 10 and a centred content of 40, the inner width is 80 and x is 10 + (80 - 40) /
    // 2 = 30.
    const qreal left = item->property("leftPadding").toReal();
    const qreal right = item->property("rightPadding").toReal();
    const qreal top = item->property("topPadding").toReal();
    const qreal bottom = item->property("bottomPadding").toReal();
    const qreal w = item->property("contentWidth").toReal();
    const qreal h = item->property("contentHeight").toReal();
    const qreal innerW = item->width() - left - right;
    const qreal innerH = item->height() - top - bottom;
    // The effective alignment takes mirrored right-to-left layouts into account, where the
    // declared one would point to the wrong side. Left and top need no branch below, as x and y
    // start there.
    const int h_align = item->property("effectiveHorizontalAlignment").toInt();
    const int v_align = item->property("verticalAlignment").toInt();
    qreal x = left;
    if (h_align & Qt::AlignRight) {
        x = left + innerW - w;
    } else if (h_align & Qt::AlignHCenter) {
        x = left + (innerW - w) / 2;
    }
    qreal y = top;
    if (v_align & Qt::AlignBottom) {
        y = top + innerH - h;
    } else if (v_align & Qt::AlignVCenter) {
        y = top + (innerH - h) / 2;
    }
    return item->mapRectToScene(QRectF(x, y, w, h));
}

// Tells whether a person can operate the item. Disabled controls and read-only fields do not
// count, so the checks on size and name pass over them.
bool isInteractive(const QQuickItem *item)
{
    if (!item->isEnabled()) {
        return false;
    }
    if (isA(item, "QQuickAbstractButton") || isA(item, "QQuickComboBox") ||
        isA(item, "QQuickSlider") || isA(item, "QQuickMouseArea")) {
        return true;
    }
    if (isA(item, "QQuickTextInput") || isA(item, "QQuickTextEdit")) {
        return !item->property("readOnly").toBool();
    }
    // A tap handler turns a plain item into a control. Handlers are not visual items, so they are
    // found among children() and not among childItems().
    const QObjectList children = item->children();
    for (const QObject *child : children) {
        if (isA(child, "QQuickTapHandler") && child->property("enabled").toBool()) {
            return true;
        }
    }
    return false;
}

// A mouse area that only keeps touches from what lies below (a popup's backdrop, the dimming
// layer) is no control of its own: it covers the whole window.
bool isBlocker(const QQuickItem *item)
{
    const QQuickWindow *window = item->window();
    return isA(item, "QQuickMouseArea") && window && item->width() >= window->width() &&
           item->height() >= window->height();
}

// The name a screen reader announces. Without an assistive technology running, Qt Quick
// leaves its defaults unset, so they are taken here as Qt would: the declared
// `Accessible.name`, else a button's text, a field's placeholder, a text's own text.
QString accessibleName(QQuickItem *item)
{
    // What the user typed into a field is no name of it.
    const bool field = isA(item, "QQuickTextInput") || isA(item, "QQuickTextEdit");
    const QString typed = field ? item->property("text").toString().trimmed() : QString();
    // The sources are tried from the most to the least authoritative: the accessibility interface,
    // the declared name, then the plain properties.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item)) {
        const QString name = iface->text(QAccessible::Name).trimmed();
        if (!name.isEmpty() && name != typed) {
            return name;
        }
        // Qt withholds the name of a password field, lest a reader speak what was typed; the
        // field's label then reaches the reader as its description.
        const QString description = iface->text(QAccessible::Description).trimmed();
        if (iface->state().passwordEdit && !description.isEmpty() && description != typed) {
            return description;
        }
    }
    if (QQmlContext *context = qmlContext(item)) {
        // An attached property cannot be read with item->property(), so it is evaluated as an
        // expression in the item's own context. If that fails, the next source is tried.
        QQmlExpression expression(context, item, QStringLiteral("Accessible.name"));
        const QString name = expression.evaluate().toString().trimmed();
        if (!expression.hasError() && !name.isEmpty() && name != typed) {
            return name;
        }
    }
    for (const char *property : {"text", "placeholderText", "displayText"}) {
        // A field's text and displayText are what was typed, so only its placeholder may name it.
        // Other items take the first property that is not empty.
        if (field && qstrcmp(property, "placeholderText") != 0) {
            continue;
        }
        const QString name = item->property(property).toString().trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

// Where the picture of the window never repeats itself exactly.
QList<QRectF> volatileAreas(QQuickWindow *window)
{
    QList<QRectF> areas;
    walkFrom(window->contentItem(), [&](QQuickItem *item, const Context &context) {
        // A stopped busy indicator looks the same every time, so only a running one is masked.
        // Other items opt in through a volatileLook property.
        const bool running = isA(item, "QQuickBusyIndicator") && item->property("running").toBool();
        if (item->property("volatileLook").toBool() || isA(item, "QQuickVideoOutput") || running) {
            // Cut to what is visible, so that the hidden part of a clipped item does not mask its
            // neighbours.
            areas.append(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                             .intersected(context.visibleArea));
        }
    });
    return areas;
}

// Brings a shot into the form that is stored and compared: no transparency, one flat colour over
// the volatile areas, and half the size, which averages out small differences at edges. The masks
// are in window units: at scale 2, one at (10, 10) of 50 x 20 covers 100 x 40 pixels from (20,
// 20).
QImage comparable(const QImage &image, const QList<QRectF> &masks, qreal scale)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is read again for scaling.
        QPainter painter(&out);
        for (const QRectF &mask : masks) {
            painter.fillRect(QRectF(mask.topLeft() * scale, mask.size() * scale), Qt::magenta);
        }
    }
    return out.scaled(out.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The roots a person sees at once: the active screen and every open popup.
QList<QQuickItem *> layers(QQuickWindow *window)
{
    // Each root is checked on its own, so a popup's text lying over the screen's text is not
    // reported as an overlap.
    QList<QQuickItem *> roots;
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    if (auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr) {
        roots.append(screen);
    }
    const QList<QQuickItem *> children = window->contentItem()->childItems();
    for (QQuickItem *child : children) {
        // Qt Quick Controls' popups (drop-down lists, callouts) stand in the window's overlay.
        if ((child->objectName() == QLatin1String("popupLayer") || isA(child, "QQuickOverlay")) &&
            child->isVisible()) {
            roots.append(child);
        }
    }
    // With neither a screen nor a popup, the whole content is checked as one layer.
    if (roots.isEmpty()) {
        roots.append(window->contentItem());
    }
    return roots;
}

} // namespace

// The least side of a touch target grows with the layout: at a scaling factor of 1.5 it is 66.
qreal fingerSize()
{
    return 44 * Scaling::instance()->scalingFactor();
}

// Looks for three faults and reports at most one per text: elided, larger than its own box, or cut
// by a clipping ancestor.
QStringList clippedTexts(QQuickItem *root)
{
    QStringList faults;
    walkFrom(root, [&](QQuickItem *item, const Context &context) {
        if (!isText(item)) {
            return;
        }
        // An elided text has been shortened to fit, so measuring it would tell nothing; it is a
        // fault unless the item allows it through mayElide.
        if (item->property("truncated").toBool()) {
            if (!item->property("mayElide").toBool()) {
                faults.append(QStringLiteral("elided: ") + describe(item));
            }
            return;
        }
        const QRectF painted = paintedRect(item);
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // Glyphs drawn beyond their own box run into whatever stands beside it.
        const bool shrinks = item->property("fontSizeMode").toInt() != 0;
        // Text that adapts its font size to the box is left out. For the rest 1.5 units are
        // allowed for rounding: in a box 100 wide, 101.4 passes and 101.6 does not.
        if (!shrinks &&
            (painted.width() > box.width() + 1.5 || painted.height() > box.height() + 1.5)) {
            faults.append(QStringLiteral("overflows its box: ") + describe(item));
            return;
        }
        if (context.scrolled) {
            return;
        }
        const QRectF shown = painted.intersected(context.visibleArea);
        // A text wholly out of sight is not cut but simply not shown, so only a part that is
        // visible yet smaller than the whole counts.
        if (!shown.isEmpty() &&
            (shown.width() < painted.width() - 1.5 || shown.height() < painted.height() - 1.5)) {
            faults.append(QStringLiteral("cut by its container: ") + describe(item));
        }
    });
    return faults;
}

// Gathers the visible texts and the covers in one walk and compares afterwards, because a cover
// may come later in the walk than the text it hides.
QStringList overlappingTexts(QQuickItem *root)
{
    struct Shown
    {
        QQuickItem *item;
        QRectF rect;
    };
    QList<Shown> texts;
    QList<Shown> covers;
    walkFrom(root, [&](QQuickItem *item, const Context &context) {
        // A cover that is still see-through hides nothing, so it counts only when it is close to
        // fully opaque.
        if (item->property("coversBelow").toBool() && context.opacity > 0.95) {
            covers.append(
                {item, item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))});
        }
        if (isText(item) && context.opacity > 0.05) {
            const QRectF rect = paintedRect(item).intersected(context.visibleArea);
            if (!rect.isEmpty()) {
                texts.append({item, rect});
            }
        }
    });
    // Text under an opaque cover (a sheet over the pods) is not seen, so it cannot clash.
    const auto hidden = [&covers](const Shown &text) {
        for (const Shown &cover : covers) {
            // Text inside the cover is part of the sheet and stays visible. Any other text counts
            // as hidden as soon as the cover touches it.
            if (!cover.item->isAncestorOf(text.item) && cover.rect.intersects(text.rect)) {
                return true;
            }
        }
        return false;
    };
    QStringList faults;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (hidden(texts[i])) {
            continue;
        }
        // Starting after i compares each pair once and no text with itself.
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (hidden(texts[j])) {
                continue;
            }
            const QRectF both = texts[i].rect.intersected(texts[j].rect);
            // Both directions must exceed 2 units, so lines that merely touch pass: a shared strip
            // of 30 x 1.5 is let go, one of 30 x 3 is reported.
            if (both.width() > 2 && both.height() > 2) {
                faults.append(QStringLiteral("overlap: %1 and %2")
                                  .arg(describe(texts[i].item), describe(texts[j].item)));
            }
        }
    }
    return faults;
}

QStringList smallTargets(QQuickItem *root, qreal minimumSide)
{
    QStringList faults;
    walkFrom(root, [&](QQuickItem *item, const Context &context) {
        if (!isInteractive(item) || isBlocker(item) || context.opacity < 0.05) {
            return;
        }
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // What is clipped or lies outside the window cannot be touched at the moment, so it is not
        // judged.
        if (box.intersected(context.visibleArea).isEmpty()) {
            return;
        }
        // Measures the item itself and not its visible part, so a button half scrolled away does
        // not count as small. Half a unit is allowed for rounding: with a minimum of 44, a side of
        // 43.5 passes.
        if (qMin(item->width(), item->height()) < minimumSide - 0.5) {
            faults.append(QStringLiteral("smaller than %1 px: ").arg(qRound(minimumSide)) +
                          describe(item));
        }
    });
    return faults;
}

QStringList unnamedControls(QQuickItem *root)
{
    QStringList faults;
    walkFrom(root, [&](QQuickItem *item, const Context &) {
        if (!isInteractive(item) || isBlocker(item)) {
            return;
        }
        QString name = accessibleName(item);
        // A mouse area, or an item not derived from QQuickControl, may take its name from the item
        // directly around it. Text fields fall under this too, as they derive from
        // QQuickTextInput; a button must have a name of its own.
        const bool handlerOnly = isA(item, "QQuickMouseArea") || !isA(item, "QQuickControl");
        if (name.isEmpty() && handlerOnly && item->parentItem()) {
            name = accessibleName(item->parentItem());
        }
        if (name.isEmpty()) {
            faults.append(QStringLiteral("no accessible name: ") + describe(item));
        }
    });
    return faults;
}

// Returns an empty text when the shot matches its reference, otherwise the reason. References live
// in the source tree by suite and name, while difference pictures go to the build tree.
QString compareWithReference(QQuickWindow *window, const QImage &shot, const QString &suite,
                             const QString &name)
{
    const QString dir = qEnvironmentVariable("CONFERENCE_SOURCE_DIR") +
                        QStringLiteral("/tests/ui/references/") + suite;
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // Picture pixels per window unit, needed to place the masks. The lower bound of 1 keeps a
    // window without width from causing a division by zero.
    const qreal scale = shot.width() / qMax(1.0, qreal(window->width()));
    const QImage actual = comparable(shot, volatileAreas(window), scale);
    // In this mode the picture is stored and nothing is compared, so an empty result says only
    // that the file was written.
    if (qEnvironmentVariableIntValue("CONFERENCE_UPDATE_REFERENCES") == 1) {
        QDir().mkpath(dir);
        return actual.save(path) ? QString() : QStringLiteral("cannot write ") + path;
    }
    const QImage reference(path);
    if (reference.isNull()) {
        return QStringLiteral("no reference %1 (run the test with CONFERENCE_UPDATE_REFERENCES=1 "
                              "to write it, then review it)")
            .arg(path);
    }
    // The stored file is masked and halved already, so only its pixel format is brought in line; a
    // second pass through comparable() would halve it again.
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    // The loop below reads the same x and y from both pictures, so it relies on equal sizes.
    if (expected.size() != actual.size()) {
        return QStringLiteral("%1: size %2 x %3, reference %4 x %5")
            .arg(name)
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    // Anti-aliasing may move a channel a little; a changed look moves many pixels a lot.
    QImage diff(actual.size(), QImage::Format_RGB32);
    diff.fill(Qt::black);
    qsizetype differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        auto *d = reinterpret_cast<QRgb *>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // The largest difference among the three channels decides: (200, 100, 50) against
            // (200, 150, 60) gives 50, which is above 48 and counts as changed.
            const int delta =
                qMax(qMax(qAbs(qRed(a[x]) - qRed(e[x])), qAbs(qGreen(a[x]) - qGreen(e[x]))),
                     qAbs(qBlue(a[x]) - qBlue(e[x])));
            if (delta > 48) {
                ++differing;
                d[x] = qRgb(255, 0, 0);
            } else {
                // Unchanged pixels are drawn as dark grey, so that the red ones stand out while
                // the place stays recognisable.
                d[x] = qRgb(qGray(a[x]) / 3, qGray(a[x]) / 3, qGray(a[x]) / 3);
            }
        }
    }
    // Integer division: a halved picture of 640 x 400 has 256000 pixels, of which 365 may differ.
    // Below 700 pixels none may.
    const qsizetype allowed = actual.width() * actual.height() / 700; // 0.15 %
    if (differing <= allowed) {
        return {};
    }
    const QString out = qEnvironmentVariable("CONFERENCE_BINARY_DIR") +
                        QStringLiteral("/screenshots/ui/") + suite + QStringLiteral("/");
    QDir().mkpath(out);
    diff.save(out + name + QStringLiteral("-diff.png"));
    return QStringLiteral("%1 differs from its reference in %2 of %3 pixels (see %4-diff.png; "
                          "if the change is meant, rerun with CONFERENCE_UPDATE_REFERENCES=1)")
        .arg(name)
        .arg(differing)
        .arg(actual.width() * actual.height())
        .arg(out + name);
}

// Waits, with a limit on each step, until the window is ready for its picture. Returns an empty
// text when it is, otherwise what did not happen.
QString settle(QQuickWindow *window)
{
    QCoreApplication::processEvents();
    if (!QTest::qWaitFor([window] { return window->isExposed(); }, 5000)) {
        return QStringLiteral("the window is not shown");
    }
    for (QQuickItem *layer : window->contentItem()->childItems()) {
        if (layer->objectName() != QLatin1String("popupLayer")) {
            continue;
        }
        for (QQuickItem *part : layer->findChildren<QQuickItem *>()) {
            // Parts without such a property give null here and are passed over. The wait ends only
            // at full opacity, so a popup still fading in is not caught halfway.
            auto *chrome = part->property("chrome").value<QQuickItem *>();
            if (chrome && !QTest::qWaitFor([chrome] { return chrome->opacity() == 1.0; }, 5000)) {
                return QStringLiteral("a popup's frame did not come in full");
            }
        }
    }
    // The spy is in place before the update is asked for, so the frame that follows cannot be
    // missed.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    if (!QTest::qWaitFor([&frames] { return frames.count() >= 1; }, 10000)) {
        return QStringLiteral("no frame was drawn");
    }
    return {};
}

// Returns the faults of one shot, each led by the shot's name. Without a picture it stops at once;
// any later failure is added to the list and the remaining checks still run.
QStringList verifyShot(QQuickWindow *window, const QString &suite, const QString &name,
                       Checks checks)
{
    QStringList faults;
    const QImage shot = window->grabWindow();
    if (shot.isNull()) {
        return {QStringLiteral("%1: the window gave no picture").arg(name)};
    }
    const QString dir =
        qEnvironmentVariable("CONFERENCE_BINARY_DIR") + QStringLiteral("/screenshots/ui/") + suite;
    QDir().mkpath(dir);
    // Saved before the checks run, so that there is a picture to look at whatever they find.
    if (!shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) {
        faults.append(QStringLiteral("%1: cannot save the screenshot").arg(name));
    }
    const QList<QQuickItem *> roots = layers(window);
    for (QQuickItem *root : roots) {
        if (checks & ClippedText) {
            faults += clippedTexts(root);
        }
        if (checks & OverlappingText) {
            faults += overlappingTexts(root);
        }
        if (checks & TouchTarget) {
            faults += smallTargets(root, fingerSize());
        }
        if (checks & AccessibleName) {
            faults += unnamedControls(root);
        }
    }
    // Compared once and outside the loop, because the picture shows all layers together.
    if (checks & Reference) {
        const QString mismatch = compareWithReference(window, shot, suite, name);
        if (!mismatch.isEmpty()) {
            faults.append(mismatch);
        }
    }
    for (QString &fault : faults) {
        // Some messages of the comparison begin with the name already and are left alone. Others
        // gain it: in the shot "login", "elided: ..." becomes "login: elided: ...".
        if (!fault.startsWith(name)) {
            fault.prepend(name + QStringLiteral(": "));
        }
    }
    return faults;
}

} // namespace UiChecks
