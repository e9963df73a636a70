#pragma once
// The program's command queue: first in, first out; the head is what the next request sends.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stationlink {

struct LinkState;

struct QueuedCommand {
    std::uint8_t kind = 0;
    std::uint8_t param = 0;
    std::uint16_t value = 0;
    std::uint8_t answer = 0; // expected answer kind
    // Sent once only: a command that toggles is never repeated when its answer is lost.
    bool once = false;
    bool sent = false; // a `once` command went out
};

class tCollectionCmd {
public:
    explicit tCollectionCmd(LinkState& link) : link_(link) {}

    void Add(std::uint8_t kind, std::uint8_t param, std::uint8_t answer, std::uint16_t value);
    // A command that toggles: sent once, its lost answer is not repeated (the head is dropped).
    void AddOnce(std::uint8_t kind, std::uint8_t param, std::uint8_t answer, std::uint16_t value);
    // Removes the head if any; the retry counter becomes 0 either way.
    void DeleteFirst();
    std::size_t Count() const { return items_.size(); }
    // Index must be below Count().
    std::uint8_t GetCommand(std::size_t index) const { return items_.at(index).kind; }
    std::uint8_t GetParam(std::size_t index) const { return items_.at(index).param; }
    std::uint16_t GetValue(std::size_t index) const { return items_.at(index).value; }
    std::uint8_t GetAnswer(std::size_t index) const { return items_.at(index).answer; }
    const QueuedCommand& Get(std::size_t index) const { return items_.at(index); }
    // The head went out; index 0 must exist.
    void MarkHeadSent() { items_.at(0).sent = true; }
    void Clear() { items_.clear(); }
    // Removes every command of `kind` with parameter `param`; the rest keep their order.
    std::size_t Remove(std::uint8_t kind, std::uint8_t param);

private:
    LinkState& link_;
    std::vector<QueuedCommand> items_;
};

} // namespace stationlink
