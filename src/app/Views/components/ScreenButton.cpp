/*
 * Keeps the state flags of one control; each setter ignores a value already held and otherwise
 * emits the one shared signal.
 */
#include "Views/components/ScreenButton.h"

ScreenButton::ScreenButton(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

void ScreenButton::setSelected(bool on)
{
    set(isSelected, on);
}

void ScreenButton::setHighlighted(bool on)
{
    // An unset optional equals neither true nor false, so the first call always stores its value,
    // which then hides the selection.
    if (highlightedOn == on)
        return;
    highlightedOn = on;
    emit changed();
}

void ScreenButton::setEnabled(bool on)
{
    set(isEnabled, on);
}

void ScreenButton::setVisible(bool on)
{
    set(isVisible, on);
}

void ScreenButton::useCollapseSkin()
{
    if (skin)
        return;
    skin = new collapseButtonSkin(this);
    connect(skin, &collapseButtonSkin::callingAttentionChanged, this, &ScreenButton::changed);
}

void ScreenButton::set(bool &field, bool on)
{
    if (field == on)
        return;
    field = on;
    emit changed();
}
