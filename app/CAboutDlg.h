#pragma once
// About Pendula 3D: the program's copyright, version and build (with its
// special, private, patched and debug marks), the engine's version, the
// pre-release warning, and a button that opens the maker's contact page.

#include "platform/Dialog.h"
#include "platform/VersionInfo.h"

// Opens "Contact.html" from the program directory with the desktop's
// handler (the About button and the Help menu's contact item). When the
// handler reports that it could not, the user is told, with the path.
void OpenContactPage();
// "Could not open "%1". ..."
inline constexpr uint32_t kCannotOpenContactPage = 61751;

class CAboutDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 100;
    static constexpr int kCopyright = 1243;
    static constexpr int kVersion = 1245;
    static constexpr int kEngineVersion = 1248;
    static constexpr int kPreRelease = 1249;
    static constexpr int kBuild = 1347;
    static constexpr int kContact = 1372;

    CAboutDlg();

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

protected:
    void OnInitDialog() override;

private:
    void OnContact() { OpenContactPage(); }

    VersionInfo program_;
    VersionInfo engine_{kEngineModuleName};
};
