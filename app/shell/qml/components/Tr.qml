pragma Singleton
import QtQuick
import Vosk.Shell.Core

// Text lookup for bindings: reading AppTranslations.revision inside the call makes every
// binding that uses Tr.t re-evaluate when the language changes.
QtObject {
    function t(key, params) {
        var revision = AppTranslations.revision
        return AppTranslations.tr(key, params === undefined ? {} : params)
    }
    readonly property string locale: AppTranslations.locale
}
