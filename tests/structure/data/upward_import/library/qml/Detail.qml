import QtQuick
import Quillora.Screens

Item {}
