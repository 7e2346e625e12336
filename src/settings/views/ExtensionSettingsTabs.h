#pragma once

class ExtensionSettingsViewModel;
class QWidget;

// The four tabs of the extension settings sheet, each bound two-way to the
// sheet's model and ending with its own "Guardar cambios". Controls carry
// object names ("vmPin", "sipTransport", "save-general", …) so the sheet's
// tests reach them as a user would.
namespace exttabs {

QWidget *general(ExtensionSettingsViewModel &vm, QWidget *parent);
QWidget *voicemail(ExtensionSettingsViewModel &vm, QWidget *parent);
QWidget *recording(ExtensionSettingsViewModel &vm, QWidget *parent);
QWidget *sip(ExtensionSettingsViewModel &vm, QWidget *parent);

} // namespace exttabs
