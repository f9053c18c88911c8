#pragma once
// The QML document the store's offscreen renders load: the scene, and the sheet and dialog
// frames the screens are shown in, around `body`.
#include <QByteArray>

namespace vosk::test {

inline QByteArray storeSceneDocument(const char* body) {
  return QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Account
import Vosk.Store
import "qrc:/account/qml"
import "qrc:/store/qml"
Rectangle {
    id: scene
    color: AppPalette.background
    component SheetFrame: SheetContainer {
        default property alias body: holder.data
        width: Math.min(480, scene.width)
        anchors.bottom: parent.bottom
        maxHeight: scene.height
        contentImplicitHeight: holder.childrenRect.height
        height: implicitHeight
        contentItem: Item { id: holder; width: parent ? parent.width : 0; height: childrenRect.height }
    }
    component DialogFrame: Rectangle {
        default property alias body: holder.data
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        Item { id: holder; width: Math.min(360, scene.width - 48); height: childrenRect.height; anchors.centerIn: parent }
    }
    )QML") + body + "\n}\n";
}

}  // namespace vosk::test
