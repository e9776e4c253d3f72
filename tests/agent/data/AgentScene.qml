import QtQuick
import Quillora.Agent

// The agent screen as the window shows it; the test hands it a scripted agent.
AutoGPTView {}
