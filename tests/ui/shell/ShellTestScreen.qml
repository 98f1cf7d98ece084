import QtQuick

// The test's own first screen: a coloured header with the screen's title, and a body that
// reports taps to the screen object.
Rectangle {
    property var view
    objectName: "testScreen"
    color: "#f4f7fb"
    focus: true
    Keys.onPressed: function(event) { view.keyed() }

    MouseArea {
        anchors.fill: parent
        onClicked: view.tapped()
    }
    Rectangle {
        width: parent.width
        height: 56
        color: "#1f6fd1"
        Text {
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 20
            text: view ? view.title : ""
        }
    }
    Text {
        anchors.centerIn: parent
        text: "Screen area " + parent.width + " x " + parent.height
        font.pixelSize: 16
        color: "#333333"
    }
}
