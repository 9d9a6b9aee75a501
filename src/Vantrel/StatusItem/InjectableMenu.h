#pragma once
// A menu that the injectors add tagged rows to: the status menu's widget adapter, or a fake
// in tests.

#include "Vantrel/StatusItem/MenuRow.h"

#include <QString>

#include <optional>

namespace vantrel {

class InjectableMenu
{
public:
    virtual ~InjectableMenu() = default;
    virtual int itemCount() const = 0;
    virtual bool isSeparator(int index) const = 0;
    virtual QString titleAt(int index) const = 0;
    virtual int tagAt(int index) const = 0;
    virtual void removeItemsWithTag(int tag) = 0;
    virtual void insertRow(int index, const MenuRow &row) = 0;
    // The content width of the open menu's window, when it can be measured.
    virtual std::optional<double> windowWidth() const = 0;
    virtual double currentWidth() const = 0;
    virtual double minimumWidth() const = 0;
};

} // namespace vantrel
