/*
 * Gives each thread its own context record, made on the first request and freed when the thread
 * ends. A request goes through one process-wide storage object to a thread-local pointer, and the
 * getters for the error stack and the tolerance build on that path, falling back to null or 0 when
 * it yields no context. A new context is constructed in C-heap memory and then filled from a
 * source context or with the defaults.
 */
#include "qomall/qom/src/nurbs/nhthreadcontext.h"

#include "qomall/qom/src/gtl_utility/gtumemory.h"

#include <cstdlib>
#include <new>
#include <type_traits>

#include <sys/syscall.h>
#include <unistd.h>

namespace gtl {

static_assert(std::is_trivially_copyable_v<NhThreadContext> && std::is_trivially_destructible_v<NhThreadContext>,
              "contexts live on the C heap and are copied block by block");

namespace {

// Storage of one context per thread. The pointer and the flag are trivial thread-locals, so they
// stay readable while the thread's other thread-locals are destroyed; the releaser frees the
// context at thread end.
thread_local NhThreadContext* t_pContext = nullptr;
// Set by the releaser, so that a request from a thread-local destroyed later gets null instead of
// a new context that nothing would free.
thread_local bool t_bThreadEnded = false;

struct NhContextReleaser {
    ~NhContextReleaser()
    {
        NhFreeContext(t_pContext);
        t_pContext = nullptr;
        t_bThreadEnded = true;
    }
};
thread_local NhContextReleaser t_releaser;

class NhThreadPrivateStorageImpl {
public:
    virtual ~NhThreadPrivateStorageImpl() = default;
    virtual void Initialize() { }
    virtual void Finalize() { }
    virtual NhThreadContext* GetCurrentContext() = 0;
};

// One context per thread (every supported system offers per-thread storage).
class NhMultiThreadingImpl final : public NhThreadPrivateStorageImpl {
public:
    NhThreadContext* GetCurrentContext() override
    {
        if (t_bThreadEnded) return nullptr;
        if (!t_pContext) {
            // If the allocation fails the pointer stays null, and the next request tries again.
            t_pContext = NhCreateContext(nullptr);
            (void)&t_releaser; // registers the release at thread end
        }
        return t_pContext;
    }
};

class NhThreadPrivateStorage {
public:
    NhThreadPrivateStorage() : m_pImpl(new NhMultiThreadingImpl) { m_pImpl->Initialize(); }
    ~NhThreadPrivateStorage()
    {
        // The member is cleared first, so a request made during Finalize or the deletion finds
        // null, not an object being destroyed.
        NhThreadPrivateStorageImpl* pImpl = m_pImpl;
        m_pImpl = nullptr;
        pImpl->Finalize();
        delete pImpl;
    }
    NhThreadPrivateStorageImpl* GetImpl() const { return m_pImpl; }

private:
    NhThreadPrivateStorageImpl* m_pImpl;
};

NhThreadPrivateStorage s_storage;

bool st_ReadImmediateSwitch()
{
    bool bSet = false;
#pragma omp critical(gtl_er_environment)
    // Presence alone counts: the variable set to an empty text also switches it on.
    bSet = std::getenv("ER_IMMEDIATELY") != nullptr;
    return bSet;
}

} // namespace

NhThreadContext* NhGetCurrentContext()
{
    NhThreadPrivateStorageImpl* pImpl = s_storage.GetImpl();
    return pImpl ? pImpl->GetCurrentContext() : nullptr;
}

ErStack* NhGetErrorStack()
{
    NhThreadContext* pContext = NhGetCurrentContext();
    return pContext ? &pContext->errorStack : nullptr;
}

double NhGetVecTolerance()
{
    NhThreadContext* pContext = NhGetCurrentContext();
    return pContext ? pContext->dVecTolerance : 0.0;
}

NhThreadContext* NhCreateContext(const NhThreadContext* pSource)
{
    void* pMemory = nullptr;
    try {
        pMemory = GtxCallocMemory(1, sizeof(NhThreadContext));
    } catch (...) {
        return nullptr;
    }
    auto* pContext = new (pMemory) NhThreadContext;
    NhInitContext(pSource, pContext);
    return pContext;
}

void NhInitContext(const NhThreadContext* pSource, NhThreadContext* pTarget)
{
    if (!pTarget || pTarget == pSource) return;
    if (pSource) {
        *pTarget = *pSource;
        return;
    }
    *pTarget = NhThreadContext{};
    // The environment is read just for a context with defaults; a copy keeps the iImmediate of its
    // source.
    pTarget->errorStack.iImmediate = st_ReadImmediateSwitch() ? 1 : 0;
}

void NhFreeContext(NhThreadContext* pContext)
{
    // A local copy is cleared here, so the caller has to reset its own pointer, as the releaser
    // does.
    void* pMemory = pContext;
    GtxFreeMemory(&pMemory);
}

uint32_t NhGetCurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

} // namespace gtl
