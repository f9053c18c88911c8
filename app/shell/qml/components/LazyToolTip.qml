import QtQuick

// The themed tooltip (AppToolTip), made on its first use: the controls library behind it loads
// then, not with the page that holds it. It fills its parent, whose place the tooltip takes
// its position from. Shown while `shown` (after `delay`), or through open() and close().
Item {
    id: root
    anchors.fill: parent
    property string text: ""
    property bool shown: false
    property int delay: 500
    property string tipName: ""  // the tooltip's objectName
    property QtObject tip: null

    function ensure() {
        if (!tip) {
            tip = Qt.createComponent("AppToolTip.qml").createObject(root, { objectName: root.tipName })
            tip.text = Qt.binding(function() { return root.text })
            tip.delay = Qt.binding(function() { return root.delay })
        }
        return tip
    }
    function open() { ensure().open() }
    function close() { if (tip) tip.close() }
    onShownChanged: if (shown) open(); else close()
}
