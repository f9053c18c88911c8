import QtQuick
import Vosk 1.0
import Vosk.Shell

// The boot screen after a failure: the step's text, the short detail with its copy action,
// retry and (when offered) reset. A file of its own, built only when a boot fails.
Column {
    id: root
    objectName: "failure"
    required property BootOrchestrator orchestrator

    AppText {
        objectName: "failedText"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: (Tr.revision, Tr.tr(root.orchestrator.status))
        color: AppPalette.textPrimary
        size: 15
        font.weight: Font.DemiBold
    }
    Column {
        visible: root.orchestrator.errorSummary !== ""
        width: parent.width
        Item { width: 1; height: 12 }
        AppText {
            objectName: "detailText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 5
            elide: Text.ElideRight
            text: root.orchestrator.errorSummary
            color: AppPalette.textSecondary
            size: 12
            lineHeight: 1.3
        }
        TextLinkButton {
            objectName: "copyButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: root.orchestrator.copied ? (Tr.revision, Tr.tr("boot.copied")) : (Tr.revision, Tr.tr("boot.copyError"))
            action: function() { root.orchestrator.copyErrorDetails() }
        }
    }
    Item { width: 1; height: 20 }
    PrimaryButton {
        objectName: "retryButton"
        width: parent.width
        expand: true
        label: (Tr.revision, Tr.tr("boot.retry"))
        action: function() { root.orchestrator.retryPressed() }
    }
    Column {
        visible: root.orchestrator.offerReset
        width: parent.width
        Item { width: 1; height: 12 }
        SecondaryButton {
            objectName: "resetButton"
            width: parent.width
            expand: true
            label: (Tr.revision, Tr.tr("boot.resetData"))
            action: function() { root.orchestrator.resetPressed() }
        }
    }
}
