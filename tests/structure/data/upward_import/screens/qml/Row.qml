import QtQuick
import Quillora.Ui
import Quillora.Library

Item {}
