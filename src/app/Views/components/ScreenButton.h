#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "Views/Skins/collapseButtonSkin.h"

// The state of one control of a screen (a button or toggle): what the Parts read from the
// control and what its QML draws. A child of its screen under the control's name, so that
// findChild finds it whether or not anything is drawn.
class ScreenButton : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    // Whether it is drawn as the one chosen: its selection, unless its screen says otherwise
    // (a pod button is highlighted while its pod is on screen, whatever its selection).
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY changed)
    // Whether its skin calls for attention; only a toggle drawn by the collapse skin does.
    Q_PROPERTY(bool blinking READ blinking NOTIFY changed)
    Q_PROPERTY(collapseButtonSkin *collapseSkin READ collapseSkin CONSTANT)

public:
    ScreenButton(const QString &name, QObject *parent);

    bool selected() const { return isSelected; }
    void setSelected(bool on);
    bool highlighted() const { return highlightedOn.value_or(isSelected); }
    void setHighlighted(bool on);
    bool enabled() const { return isEnabled; }
    void setEnabled(bool on);
    bool visible() const { return isVisible; }
    void setVisible(bool on);
    bool blinking() const { return skin && skin->callingAttention(); }
    // Gives the control the collapse skin, which then holds its blink; once, before it is drawn.
    void useCollapseSkin();
    collapseButtonSkin *collapseSkin() const { return skin; }

signals:
    void changed();

private:
    void set(bool &field, bool on);

    bool isSelected = false;
    std::optional<bool> highlightedOn;
    bool isEnabled = true;
    bool isVisible = true;
    collapseButtonSkin *skin = nullptr;
};
