import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// The QR sheet of a payment: what to do, the code of the payment's address on a white frame,
// and that the page waits for the payment.
Column {
    id: root
    property var sheet: null
    property string payload: ""
    property QtObject screen: null
    onSheetChanged: if (screen && sheet) screen.setQrSheet(sheet)
    onScreenChanged: if (screen && sheet) screen.setQrSheet(sheet)
    spacing: 14
    topPadding: 4
    bottomPadding: 12
    AppText {
        width: root.width - 40
        x: 20
        horizontalAlignment: Text.AlignHCenter
        text: (Tr.revision, Tr.tr("orderCheckout.qr.body"))
        color: AppPalette.textSecondary
        size: 14
        wrapMode: Text.Wrap
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 220 + 32
        height: 220 + 32
        radius: 18
        color: "white"
        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.18)
        PaymentQrCode {
            objectName: "paymentQr"
            anchors.centerIn: parent
            width: 220
            height: 220
            text: root.payload
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        LoadingSpinner { width: 16; height: 16; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            text: (Tr.revision, Tr.tr("orderCheckout.qr.waiting"))
            color: AppPalette.textSecondary
            size: 13
            // Longer translations wrap inside the sheet instead of running past its edges.
            width: Math.min(implicitWidth, root.width - 40 - 16 - 8)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
