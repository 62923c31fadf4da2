#pragma once

#include "PageViewModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>

#include <optional>
#include <utility>

namespace norvi {

// A signed-in page whose data is one typed value: the subclass fetches it in fetch() and reads it
// through data() in loaded() and in its property getters, instead of packing it into a QVariant.
//
// fetch() runs as the loader's load: once when the page appears, again on every new revision of
// the session and on reload() or Retry. It must not touch the model after its own waits (the page
// may be gone by then); it only gathers the answers. Its result replaces data() just before
// loaded() is called; a failed fetch keeps the data of the last one that succeeded.
template <typename Data> class PageModel : public PageViewModel
{
public:
    using PageViewModel::PageViewModel;

    // The data of the last successful fetch; null until there has been one.
    const Data *data() const { return m_data ? &*m_data : nullptr; }

protected:
    virtual QCoro::Task<Data> fetch() = 0;

private:
    QCoro::Task<QVariant> load() final
    {
        QPointer<QObject> self(this);
        Data fetched = co_await fetch();
        // The loader records the success right after this returns, in the same turn, so the data
        // and the loader's state never disagree.
        if (self) {
            m_data.emplace(std::move(fetched));
        }
        co_return QVariant();
    }

    std::optional<Data> m_data;
};

} // namespace norvi
