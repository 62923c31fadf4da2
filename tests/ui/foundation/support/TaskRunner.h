#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace norvi::testing {

// Starts a task and hands back where its result will be; tests then wait with QTRY_VERIFY.
template <typename T> std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task, QObject *context)
{
    auto result = std::make_shared<std::optional<T>>();
    QCoro::connect(std::move(task), context, [result](T value) { *result = std::move(value); });
    return result;
}

} // namespace norvi::testing
