// Printers by name inside the layer: where a known printer's documents go.
#pragma once

#include <string>
#include <vector>

namespace user {

// The default printer of the dialogs: false when there is none.
bool DefaultPrinter(std::string* name, std::string* pdf_path);
// A known printer's PDF file (empty when it prints to a queue) and queue;
// false for an unknown name.
bool ResolvePrinter(const char* name, std::string* pdf_path, std::string* queue);
// The names of the printers the registry file lists, in its order.
std::vector<std::string> ListedPrinters();

}  // namespace user
