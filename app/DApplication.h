#pragma once
// The application as scripts see it ("PD3D.APPLICATION"): its name, path,
// visibility and current directory, the open documents, quitting, the About
// box, version strings, the tool of every 3D view, and the main window's
// arrangement.
//
// The application makes the one object at start-up and registers it in the
// active-object table. At exit the registration is revoked and the object
// lets go of the application: whoever still holds it gets dispatch error
// 1010 from every call.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "platform/dispatch/DispatchObject.h"
#include "platform/dispatch/MemberTable.h"
#include "platform/dispatch/Variant.h"

class C3DApp;

class DApplication : public DispatchObject {
public:
    static constexpr const char* kProgId = "PD3D.APPLICATION";

    explicit DApplication(C3DApp* app);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // Registers the object in the active-object table (at once when it is
    // already); false when the table refused it.
    bool RegisterActive();
    // Drops the registration; true when there was none.
    bool RevokeActive();
    bool IsRegistered() const { return cookie_ != 0; }
    // The application is going: revokes, and answers 1010 from now on.
    void DetachFromApp();

    // --- Members (in their dispatch order)
    DispatchPtr GetApplication();
    std::string GetFullName() const;
    std::string GetName() const;
    bool GetVisible() const;
    // True shows the main window and hands the program to the user (the
    // documents opened while hidden get their windows); false hides it.
    void SetVisible(bool visible);
    DispatchPtr GetDocuments();
    DispatchPtr GetActiveDocument();
    std::string GetCurrentDirectory() const;
    void SetCurrentDirectory(const std::string& path);
    // Closes the main window the usual way, which asks about unsaved
    // documents.
    void Quit();
    void Activate();
    void DoAbout();
    // The "FileVersion" of the program, of the engine ("PDENG3D.DLL" in any
    // letter case) or "" for another module name.
    std::string GetVersion(const Variant& which);
    // The tool mode of every 3D view; the previous one.
    int32_t SelectTool(int32_t commandId, const Variant& sticky);
    void Tile();
    void Maximize();

    DispatchException FractionRefused(const std::string& member, size_t position,
                                      const Variant& given) const override {
        return WholeNumberRefused(member, position, given);
    }

protected:
    ~DApplication() override;
    void BeforeInvoke() override;

private:
    C3DApp* app_;
    uint32_t cookie_ = 0;
};
