/*
 * Keeps one layout factor for the process, chosen from the screen density by initialise(), and
 * multiplies sizes by it.
 */
#include "Scaling.h"

#include "platform/PlatformServices.h"

Scaling::Scaling(QObject *parent) : QObject(parent) {}

Scaling *Scaling::instance()
{
    static Scaling *scaling = new Scaling;
    return scaling;
}

double Scaling::scalingFactor()
{
    return instance()->factor;
}

void Scaling::setScalingFactor(double factor)
{
    Scaling *s = instance();
    if (s->factor == factor) {
        return;
    }
    s->factor = factor;
    emit s->scalingFactorChanged();
}

double Scaling::rescale(double size, bool flag)
{
    // At 326 dpi the factor set by initialise() is 1.5, so a size of 10 gives 15, or 30 with the
    // flag.
    double result = size * scalingFactor();
    if (flag && PlatformServices::device()->screenDpi() >= 240) {
        result *= 2;
    }
    return result;
}

double Scaling::factorForDpi(double dpi)
{
    // In this order: the 326-dpi iPhone screens are an exception to "above 280".
    if (dpi < 200) {
        // Examples: 160 gives 1, 240 gives 1.5 and 320 gives 2.
        return 1;
    }
    if (dpi == 326) {
        return 1.5;
    }
    if (dpi > 280) {
        return 2;
    }
    return 1.5;
}

void Scaling::initialise()
{
    setScalingFactor(factorForDpi(PlatformServices::device()->screenDpi()));
}
