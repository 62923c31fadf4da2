#pragma once

#include <QString>

namespace norvi {

// Where a page reads pasted text from: the system clipboard in the program, a fixed text in tests.
// What it returns may be anything the user copied (a password, a document): it is parsed for what
// the page wants and otherwise dropped, never logged or shown.
class ClipboardReader
{
public:
    virtual ~ClipboardReader() = default;
    // The clipboard's plain text; empty when it holds none.
    virtual QString text() const = 0;
};

} // namespace norvi
