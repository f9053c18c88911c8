import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Store

// The balance top-up of a build that sells through an app store: the store's products.
Column {
    id: root
    property var sheet: null
    property StoreTopUpSheetModel model: null
    onSheetChanged: if (model && sheet) model.sheet = sheet
    onModelChanged: if (model && sheet) model.sheet = sheet
    readonly property bool empty: !root.model || root.model.products.length === 0
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 16
    spacing: 16
    readonly property real inner: width - 40

    AppText {
        visible: root.empty
        width: root.inner
        topPadding: 24
        bottomPadding: 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: (Tr.revision, Tr.tr("profile.topup.empty"))
        color: AppPalette.textSecondary
        size: 14
    }
    AppText {
        visible: !root.empty
        width: root.inner
        wrapMode: Text.Wrap
        text: (Tr.revision, Tr.tr("profile.topup.subtitle"))
        color: AppPalette.textSecondary
        size: 13
    }
    StoreProductGrid {
        visible: !root.empty
        width: root.inner
        model: root.model
    }
}
