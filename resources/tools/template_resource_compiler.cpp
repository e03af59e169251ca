// Build-time compiler of the document templates into a C++ source.
//
//   pd3_template_resource_compiler <out.cpp> <id>=<template.txt> ...
//
// Each template is embedded byte for byte under its resource id. A template
// must begin with the text form's magic "FZZX" and hold only 7-bit ASCII, and
// ids must be distinct 16-bit numbers; anything else fails the build.

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/tools/ResourceText.h"

namespace {

using resource_text::Fail;

std::vector<unsigned char> ReadTemplate(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) Fail(path, "cannot read");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "FZZX")
        Fail(path, "a template must begin with FZZX");
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] >= 0x80) Fail(path, "byte " + std::to_string(i) + " is not 7-bit ASCII");
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: pd3_template_resource_compiler <out.cpp> <id>=<template.txt> ...\n";
        return 2;
    }
    std::map<long, std::vector<unsigned char>> templates;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        const std::string idText = arg.substr(0, eq);
        if (eq == std::string::npos || idText.empty() || idText.size() > 5 ||
            idText.find_first_not_of("0123456789") != std::string::npos)
            Fail(arg, "expected <id>=<template.txt>");
        const long id = std::stol(idText);
        if (id > 0x7FFF) Fail(arg, "the id is not a 16-bit resource id");
        if (!templates.emplace(id, ReadTemplate(arg.substr(eq + 1))).second)
            Fail(arg, "template " + idText + " is given twice");
    }

    std::ostringstream out;
    out << "// Generated from the document templates at build time. Do not edit.\n"
        << "#include \"resources/templates/DocumentTemplateData.h\"\n\n"
        << "namespace pd3res {\n\nnamespace {\n\n";
    for (const auto& [id, bytes] : templates) {
        out << "const unsigned char kTemplate" << id << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int(bytes[i]) << ",";
        out << "\n};\n";
    }
    out << "\n}  // namespace\n\nconst DocumentTemplateEntry kDocumentTemplates[] = {\n";
    for (const auto& [id, bytes] : templates)
        out << "    {" << id << ", kTemplate" << id << ", " << bytes.size() << "u},\n";
    out << "};\n\nconst std::size_t kDocumentTemplateCount = " << templates.size() << ";\n\n"
        << "}  // namespace pd3res\n";

    return resource_text::WriteSource(argv[1], out.str());
}
