#pragma once
// The document's import manager ("iprt"): File > Import brings the contents
// of another file into the open document. The kind of file is told by the
// name's last four characters: a binary STL file (".stl") becomes one new
// polygon-mesh body, a ".sat" file is recognised and nothing is imported,
// and any other file is read as a document of this program, of which only the
// bodies, coords, constraints (with their force and torque elements) and
// meters are taken.
//
// A file that cannot be read costs nothing: no object is added, and the
// document's undo list and modified flag stay as they were.
//
// Records: 200220 the import option (a flag the file dialog carries and the
// document import is handed; loads never merge into existing objects).

#include <cstdint>
#include <memory>
#include <string>

#include "core/FourCC.h"
#include "core/TGroup.h"
#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TEditAction;
class TImportMgr;
class TWorld;

// "Import...": always enabled; asks for a file and imports it.
class CImportCommandHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kImport;

    CImportCommandHandler(TImportMgr* manager, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnImport();
    void OnUpdateImport(ui::CmdUI& state);
};

class TImportMgr : public TGroup {
public:
    // The manager's class tag.
    static constexpr FourCC kImportManagerTag{"iprt"};
    static constexpr long kOptionRecord = 200220;

    enum FileKind : int {
        kDocumentFile = 1,
        kSatFile = 2,
        kStlFile = 3,
    };

    // Our own texts: a file that cannot be opened or read, and the objects
    // whose formulas name objects the import left out.
    static constexpr uint32_t kFileNotReadableString = 61760;
    static constexpr uint32_t kLeftOutReferencesString = 61761;

    TImportMgr();
    ~TImportMgr() override;

    const ClassTagEntry& GetClassEntry() const override;

    // The kind of a file by the ASCII lower case of its name's last four
    // characters: ".stl" 3, ".sat" 2, anything else 1.
    static int GetFileKind(const std::string& path);
    // The filter of the document import: false (read) for classes of the
    // body, coord, constraint and meter kinds, true (skipped) for every other
    // class tag, known or not. The file's managers are skipped with it, so
    // none of their blocks reaches the document's own managers.
    static bool IsClassSkipped(FourCC* tag);

    // Imports the file by its kind. On failure the document is as it was and
    // an exception passes on: a CVException with a message id for the caller
    // to report, or CVException 0 when the user has been told already.
    void Import(uint32_t commandId, const std::string& path);
    // The edit action of a document import: for an empty path an object-list
    // action that modifies nothing, else a document import of the path
    // (never undoable, never merging) with the class filter.
    std::unique_ptr<TEditAction> CreateImportAction(uint32_t commandId, const std::string& path);

    bool GetOption() const { return option_; }
    void SetOption(bool option) { option_ = option; }
    CImportCommandHandler* GetHandler() const { return handler_.get(); }

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // Record 200220, then the group's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Makes the command handler for the new world.
    void SetSubject(TWorldObject* world) override;

private:
    void ImportDocument(uint32_t commandId, const std::string& path);
    void ImportStl(const std::string& path);
    // The world's extent is published anew and every camera shows all of it.
    static void ShowNewExtent(TWorld* world);

    bool option_ = false;
    std::unique_ptr<CImportCommandHandler> handler_;
};
