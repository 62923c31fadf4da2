#pragma once

#include "kit/OnbFormatter.h"

namespace norvi {

// The pairing code field's formatter for QML: PairingFormatter { target: field.input }.
class PairingFormatter : public OnbFormatter
{
    Q_OBJECT
    QML_ELEMENT

public:
    using OnbFormatter::OnbFormatter;

    std::vector<InputFormatter> formatters() const override;
};

} // namespace norvi
