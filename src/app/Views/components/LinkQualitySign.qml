import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// Draws a LinkQualitySign: three bars filled as far as the link is good, and on a tap the one
// line that says why, under the bars.
Item {
    id: root
    objectName: "linkQualitySign"
    property QtObject sign: null
    readonly property int bars: sign ? sign.bars : 3
    readonly property color barColor: bars >= 3 ? Theme.success : bars === 2 ? Theme.accentDark : Theme.danger

    width: Theme.finger
    height: Theme.finger
    Accessible.role: Accessible.Button
    Accessible.name: sign ? qsTr("Link quality: %1").arg(sign.level) : ""
    Accessible.description: sign ? sign.reason : ""

    Rectangle {
        anchors.centerIn: parent
        width: parent.width * 0.72
        height: parent.height * 0.72
        radius: Theme.radius
        color: Theme.surface
        opacity: 0.9
        border.color: Theme.outline
        border.width: 1

        Row {
            anchors.centerIn: parent
            spacing: Math.max(2, parent.width * 0.08)
            Repeater {
                model: 3
                Rectangle {
                    objectName: "linkQualityBar" + index
                    anchors.bottom: parent.bottom
                    width: Math.max(3, root.width * 0.1)
                    height: root.height * (0.16 + 0.14 * index)
                    radius: width / 4
                    color: index < root.bars ? root.barColor : Theme.disabledFill
                }
            }
        }
    }

    TapHandler {
        onTapped: if (root.sign) root.sign.tapped()
    }

    Label {
        id: reasonLine
        objectName: "linkQualityReason"
        visible: root.sign !== null && root.sign.reasonShown
        anchors.top: parent.bottom
        anchors.right: parent.right
        width: Math.min(implicitWidth + 2 * Theme.gapSmall, root.parent ? root.parent.width - 2 * Theme.gapSmall : implicitWidth)
        padding: Theme.gapSmall
        text: root.sign ? root.sign.reason : ""
        font.family: Theme.textFamily
        font.pixelSize: Theme.smallSize
        color: Theme.ink
        elide: Text.ElideRight
        background: Rectangle {
            color: Theme.surface
            border.color: Theme.outline
            radius: Theme.radius
        }
    }
}
