/*
 * Keeps the picture, opacity and blink of the collapse toggle's skin in step through signals.
 * Starting the effect swaps in the red picture, each animation value becomes the skin's opacity,
 * and the end brings the opacity back to 1 but leaves the picture red. Only restoreNormalLook()
 * puts the normal picture back.
 */
#include "Views/Skins/collapseButtonSkin.h"

#include <QEasingCurve>

SkinImage::SkinImage(const QString &source, QObject *parent) : QObject(parent), shown(source) {}

void SkinImage::setSource(const QString &source)
{
    if (shown == source)
        return;
    shown = source;
    emit sourceChanged();
}

BlinkEffect::BlinkEffect(QObject *parent) : QObject(parent)
{
    pulse.setDuration(PULSE_MS);
    // Six loops of 900 ms make the whole effect last 5.4 seconds unless it is ended or restarted.
    pulse.setLoopCount(PULSES);
    pulse.setStartValue(1.0);
    pulse.setKeyValueAt(0.5, FAINTEST);
    pulse.setEndValue(1.0);
    // A power curve: the fade slows into the faint end and out of it, so it reads as a pulse
    // rather than a flicker.
    pulse.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (playing)
            emit opacityChanged(value.toDouble());
    });
    connect(&pulse, &QVariantAnimation::finished, this, &BlinkEffect::finish);
}

void BlinkEffect::play()
{
    // Stopping midway does not emit finished, so a restart neither runs finish() nor reports a
    // change of isPlaying.
    pulse.stop();
    const bool wasPlaying = playing;
    playing = true;
    if (!wasPlaying)
        emit isPlayingChanged();
    // Sent before the animation starts, so the red picture is already up when the first pulse
    // fades.
    emit effectStart();
    pulse.start();
}

void BlinkEffect::end()
{
    pulse.stop();
    // Called directly because stopping the animation early would not lead here.
    finish();
}

void BlinkEffect::finish()
{
    const bool wasPlaying = playing;
    playing = false;
    emit opacityChanged(1.0);
    if (wasPlaying)
        emit isPlayingChanged();
    emit effectEnd();
}

collapseButtonSkin::collapseButtonSkin(QObject *parent)
    : QObject(parent), effect(new BlinkEffect(this)),
      container(new SkinImage(QString::fromLatin1(UP_IMG), this))
{
    connect(effect, &BlinkEffect::effectStart, this, [this] { container->setSource(upImgRed()); });
    connect(effect, &BlinkEffect::opacityChanged, this, &collapseButtonSkin::setOpacity);
    connect(effect, &BlinkEffect::isPlayingChanged, this,
            &collapseButtonSkin::callingAttentionChanged);
    connect(container, &SkinImage::sourceChanged, this,
            &collapseButtonSkin::callingAttentionChanged);
}

bool collapseButtonSkin::callingAttention() const
{
    // Two conditions, so the constructor forwards the change signals of both the effect and the
    // image.
    return effect->isPlaying() || container->source() == upImgRed();
}

void collapseButtonSkin::restoreNormalLook()
{
    effect->end();
    container->setSource(upImg());
    setOpacity(1);
}

void collapseButtonSkin::setOpacity(double value)
{
    // This relative comparison suits values away from zero; the pulse stays between 0.25 and 1.
    if (qFuzzyCompare(shownOpacity, value))
        return;
    shownOpacity = value;
    emit opacityChanged();
}
