#pragma once
// A pager over objects held in memory, for the benches of object lists.
#include "models/object_model.h"
#include "views/lists/object_pager.h"

#include <algorithm>
#include <vector>

namespace kxbench {

class MemoryPager : public kx::ObjectPager {
public:
    explicit MemoryPager(std::vector<kx::ObjectModelPtr> all)
        : m_all(std::move(all))
    {}
    QCoro::Task<kx::ObjectPage> next(int limit) override
    {
        kx::ObjectPage page;
        const size_t end = std::min(m_all.size(), m_at + size_t(limit));
        for (; m_at < end; ++m_at) page.objects << m_all[m_at];
        page.last = m_at >= m_all.size();
        co_return page;
    }

private:
    std::vector<kx::ObjectModelPtr> m_all;
    size_t m_at = 0;
};

} // namespace kxbench
