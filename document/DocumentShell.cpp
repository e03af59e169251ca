/*
 * Holds the one installed shell in an atomic pointer, without owning it.
 */
#include "document/DocumentShell.h"

#include <atomic>

namespace {
std::atomic<DocumentShell*> currentShell{nullptr};
}  // namespace

void SetDocumentShell(DocumentShell* shell) { currentShell.store(shell); }

DocumentShell* GetDocumentShell() { return currentShell.load(); }
