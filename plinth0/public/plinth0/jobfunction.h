// A move-only, type-erased void() callable: what the thread pool and the call queue store for a queued call.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// Keeps the callable in a heap-allocated holder reached by a virtual call, so move-only callables
// fit too; moving hands over the holder and empties the source.
class CJobFunction
{
public:
	CJobFunction() = default;

	// Without the constraint, a non-const CJobFunction lvalue would match here instead of the
	// deleted copy.
	template <typename Fn, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Fn>, CJobFunction>>>
	CJobFunction(Fn&& fn) : m_pImpl(std::make_unique<CHolder<std::decay_t<Fn>>>(std::forward<Fn>(fn)))
	{
	}

	CJobFunction(CJobFunction&&) noexcept = default;
	CJobFunction& operator=(CJobFunction&&) noexcept = default;
	CJobFunction(const CJobFunction&) = delete;
	CJobFunction& operator=(const CJobFunction&) = delete;

	explicit operator bool() const { return m_pImpl != nullptr; }
	// Const does not reach through the pointer, so a callable may change its own state between
	// calls.
	void operator()() const
	{
		if (m_pImpl)
			m_pImpl->Call();
	}
	void Reset() { m_pImpl.reset(); }

private:
	struct IHolder
	{
		virtual ~IHolder() = default;
		virtual void Call() = 0;
	};
	template <typename Fn> struct CHolder final : IHolder
	{
		template <typename Arg> explicit CHolder(Arg&& fn) : m_Fn(std::forward<Arg>(fn)) {}
		void Call() override { m_Fn(); }
		Fn m_Fn;
	};

	std::unique_ptr<IHolder> m_pImpl;
};
