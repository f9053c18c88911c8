import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core

// One message of a conversation: a day separator before it when the day changes, the author
// (with the time for a group of one) at the first of a group, the bubble on its author's side
// with the group's corner radii, and the time under the last of a longer group.
Column {
    id: root
    property var row: ({})
    property real maxBubbleWidth: 560
    readonly property bool mine: row.isMe === true
    spacing: 0

    Item {
        visible: root.row.dayBreak === true
        width: parent.width
        height: 16 * (root.row.first ? 0 : 1) + dayLabel.height + 12
        Row {
            y: root.row.first ? 0 : 16
            width: parent.width
            spacing: 10
            Rectangle { width: (parent.width - dayLabel.width - 20) / 2; height: 1; color: AppPalette.primarySoft; anchors.verticalCenter: parent.verticalCenter }
            AppText { id: dayLabel; text: root.row.dayText || "—"; color: AppPalette.textSecondary; size: 12 }
            Rectangle { width: (parent.width - dayLabel.width - 20) / 2; height: 1; color: AppPalette.primarySoft; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    Item {
        visible: root.row.dayBreak !== true && root.row.firstOfGroup === true
        width: 1
        height: 12
    }
    Item {
        visible: root.row.showAuthor === true
        width: parent.width
        height: author.height + 4
        AppText {
            id: author
            anchors.right: root.mine ? parent.right : undefined
            anchors.left: root.mine ? undefined : parent.left
            text: (Tr.revision, Tr.tr(root.mine ? "tickets.author.me" : "tickets.author.staff"))
                  + (root.row.timeWithAuthor && root.row.timeText !== "" ? "  " + root.row.timeText : "")
            color: AppPalette.textSecondary
            size: 12
        }
    }
    Item {
        width: parent.width
        height: bubble.height + (root.row.lastOfGroup ? 0 : 2)
        Item {
            id: bubble
            objectName: "bubble"
            readonly property real maxWidth: root.maxBubbleWidth
            width: body.width + 28
            height: body.height + 20
            anchors.right: root.mine ? parent.right : undefined
            anchors.left: root.mine ? undefined : parent.left
            // Four corners with their own radii: the author's side follows the group.
            Canvas {
                id: shape
                anchors.fill: parent
                readonly property color fill: root.mine ? AppPalette.primary : AppPalette.surfaceMuted
                readonly property color stroke: root.mine ? "transparent" : AppPalette.primarySoft
                onFillChanged: requestPaint()
                onStrokeChanged: requestPaint()
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var t = root.row.topRadius || 16, b = root.row.bottomRadius || 6
                    var tl = root.mine ? 16 : t, bl = root.mine ? 16 : b
                    var tr = root.mine ? t : 16, br = root.mine ? b : 16
                    var w = width, h = height, o = 0.4
                    ctx.beginPath()
                    ctx.moveTo(o + tl, o)
                    ctx.lineTo(w - o - tr, o)
                    ctx.arcTo(w - o, o, w - o, o + tr, tr)
                    ctx.lineTo(w - o, h - o - br)
                    ctx.arcTo(w - o, h - o, w - o - br, h - o, br)
                    ctx.lineTo(o + bl, h - o)
                    ctx.arcTo(o, h - o, o, h - o - bl, bl)
                    ctx.lineTo(o, o + tl)
                    ctx.arcTo(o, o, o + tl, o, tl)
                    ctx.closePath()
                    ctx.fillStyle = fill
                    ctx.fill()
                    if (!root.mine) {
                        ctx.lineWidth = 0.8
                        ctx.strokeStyle = stroke
                        ctx.stroke()
                    }
                }
            }
            // The bubble is as wide as its text up to its limit; the text stays selectable.
            Text {
                id: measure
                visible: false
                textFormat: Text.RichText
                text: body.text
                font: body.font
            }
            TextEdit {
                id: body
                x: 14
                y: 10
                width: Math.min(Math.ceil(measure.implicitWidth) + 1, bubble.maxWidth - 28)
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: root.row.html || ""
                color: root.mine ? "white" : AppPalette.textPrimary
                selectedTextColor: color
                selectionColor: root.mine ? Qt.rgba(1, 1, 1, 0.35) : AppPalette.alpha(AppPalette.primary, 0.3)
                font.pixelSize: Math.round(14 * Typography.scale)
            }
        }
    }
    Item {
        visible: root.row.timeBelow === true && root.row.timeText !== ""
        width: parent.width
        height: belowTime.height + 4
        AppText {
            id: belowTime
            y: 4
            anchors.right: root.mine ? parent.right : undefined
            anchors.left: root.mine ? undefined : parent.left
            text: root.row.timeText || ""
            color: AppPalette.textSecondary
            size: 11
        }
    }
}
