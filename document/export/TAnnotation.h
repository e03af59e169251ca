#pragma once
// A document's descriptive properties ("Anno"): comments, creator, company
// and the program version the document was made with. A new document takes
// creator and company from the program's settings (the login name when no
// user name is set) and the version from the program's version record. They
// are edited in the "%1 Properties" dialog as one undoable step that leaves
// the run alone.
//
// Records: 200210 comments; 200211 creator, company; 200216 version. 200212
// (read only, no data) stands in the new-document template and fills in a
// new document's properties.

#include <cstdint>
#include <memory>
#include <string>

#include "core/TGroup.h"
#include "document/CCohandler.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/TDialogEditAction.h"
#include "resources/CommandIds.h"

class TAnnotation;

// "Document Properties".
class CDocPropertiesHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kDocumentProperties;

    CDocPropertiesHandler(TAnnotation* annotation, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnDocumentProperties();
    void OnUpdateDocumentProperties(ui::CmdUI& state);
};

// The properties dialog: its caption names the document.
class CDocPropertiesDlg : public CValueEditDialog {
public:
    static constexpr uint32_t kTemplate = 210;

    CDocPropertiesDlg(TWorldObject* annotation, std::string documentTitle);

protected:
    void OnInitDialog() override;

private:
    std::string title_;
};

// The edit of the properties dialog.
class TDocPropertiesAction : public TDialogEditAction {
public:
    explicit TDocPropertiesAction(TAnnotation* annotation);
    std::unique_ptr<CValueEditDialog> CreateDialog(uint32_t templateId, unsigned commandId) override;
};

class TAnnotation : public TGroup {
public:
    // The annotation's class tag.
    static constexpr FourCC kAnnotationTag{"Anno"};
    static constexpr long kCommentsRecord = 200210;
    static constexpr long kCreatorRecord = 200211;
    static constexpr long kNewDocumentRecord = 200212;
    static constexpr long kVersionRecord = 200216;

    // Attributes, by the dialog's control ids.
    static constexpr uint32_t kPathAttr = 1207;
    static constexpr uint32_t kReadOnlyAttr = 1208;
    static constexpr uint32_t kCreatorAttr = 1209;
    static constexpr uint32_t kCompanyAttr = 1210;
    static constexpr uint32_t kCommentsAttr = 1323;
    static constexpr uint32_t kVersionAttr = 1349;

    TAnnotation();
    ~TAnnotation() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    const std::string& GetComments() const { return comments_; }
    const std::string& GetCreator() const { return creator_; }
    const std::string& GetCompany() const { return company_; }
    const std::string& GetVersion() const { return version_; }
    void SetComments(const std::string& text) { comments_ = text; }

    // Fills in the properties of a new document.
    void InitNewDocument();
    // The properties dialog as one edit.
    void EditProperties();
    // The document's path, empty without one.
    std::string GetDocumentPath() const;
    std::string GetDocumentTitle() const;
    // Whether the document's file exists and nobody may write it.
    bool IsDocumentReadOnly() const;
    // The name of the user the program runs as.
    static std::string LoginName();
    CDocPropertiesHandler* GetHandler() const { return handler_.get(); }

    // --- World object
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool SetStringAttr(FourCC attribute, const std::string& value) override;
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void SetSubject(TWorldObject* world) override;

private:
    std::string comments_;
    std::string creator_;
    std::string company_;
    std::string version_ = "1.0";
    std::unique_ptr<CDocPropertiesHandler> handler_;
};
