/*
 * Wraps a folder descriptor that a shared DescriptorBudget may close to keep open descriptors
 * within its capacity, reopening it on demand. A root handle is opened by path and owns the
 * budget; a child is opened by name inside its parent and shares the parent's budget. The device
 * and inode taken at construction check that a reopened folder is still the same one. Callers
 * borrow a descriptor through a Use, whose constructor calls acquire and whose destructor calls
 * release. Budget state and uses_ change only under the budget's mutex, while descriptors are
 * closed after that lock is released.
 */
#include "platform/FolderHandle.h"

#include "platform/DescriptorBudget.h"
#include "platform/PathComponents.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// EMFILE is the process's own limit and ENFILE the system's; both mean another open may succeed
// once descriptors are freed.
bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Closes the descriptors after the budget's lock is released.
void closeAll(const std::vector<int>& descriptors)
{
    for (const int descriptor : descriptors)
        ::close(descriptor);
}

} // namespace

FolderHandle::FolderHandle(std::string path, bool followsLink, int descriptor, std::uint64_t device,
                           std::uint64_t inode, std::shared_ptr<DescriptorBudget> budget)
    : name_(std::move(path)),
      followsLink_(followsLink),
      device_(device),
      inode_(inode),
      ownedBudget_(std::move(budget)),
      budget_(ownedBudget_.get()),
      descriptor_(descriptor)
{
    enroll();
}

FolderHandle::FolderHandle(std::shared_ptr<const FolderHandle> parent, std::string name, int descriptor,
                           std::uint64_t device, std::uint64_t inode)
    : parent_(std::move(parent)),
      name_(std::move(name)),
      device_(device),
      inode_(inode),
      budget_(parent_ ? parent_->budget_ : nullptr),
      descriptor_(descriptor)
{
    enroll();
}

std::optional<int> FolderHandle::stepsUpTo(std::uint64_t device, std::uint64_t inode) const
{
    int steps = 0;
    // Counts from this folder as 0 upward, so a match at the grandparent gives 2; nullopt when no
    // folder in the chain matches.
    for (const FolderHandle* folder = this; folder; folder = folder->parent_.get(), ++steps)
        if (folder->inode_ == inode && folder->device_ == device)
            return steps;
    return std::nullopt;
}

void FolderHandle::enroll()
{
    if (!budget_)
        return;
    std::vector<int> closing;
    {
        std::lock_guard guard(budget_->mutex_);
        budget_->addLocked(*this);
        // Adding this descriptor can push the budget past capacity, so eviction runs at once; the
        // evicted descriptors are closed after the lock.
        budget_->evictLocked(budget_->capacity_, closing);
    }
    closeAll(closing);
}

FolderHandle::~FolderHandle()
{
    if (budget_) {
        std::lock_guard guard(budget_->mutex_);
        // A negative descriptor means the budget already dropped and closed it, so only an open
        // one is removed.
        if (descriptor_ >= 0)
            budget_->removeLocked(*this);
    }
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

FolderHandle::Use::Use(const FolderHandle& handle) : handle_(handle)
{
    // acquire returns a descriptor or a negated errno; the Use keeps whichever it got.
    const int result = handle.acquire();
    if (result >= 0)
        descriptor_ = result;
    else
        failure_ = -result;
}

FolderHandle::Use::~Use()
{
    // Only a successful acquire is balanced by release, keeping uses_ in step.
    if (descriptor_ >= 0)
        handle_.release();
}

int FolderHandle::acquire() const
{
    // Without a budget nothing is ever evicted, so the descriptor is returned as is, or -EBADF
    // when there is none.
    if (!budget_)
        return descriptor_ >= 0 ? descriptor_ : -EBADF;
    // The closed folders from this one up to the nearest open ancestor, and that ancestor.
    std::vector<const FolderHandle*> closed;
    const FolderHandle* base = nullptr;
    int baseDescriptor = AT_FDCWD;
    {
        std::lock_guard guard(budget_->mutex_);
        const FolderHandle* handle = this;
        // When the whole chain is closed, base stays null and baseDescriptor AT_FDCWD; reopen
        // ignores it for the root, which opens by path.
        while (handle && handle->descriptor_ < 0) {
            closed.push_back(handle);
            handle = handle->parent_.get();
        }
        if (handle) {
            // The ancestor counts as in use while the folders below it are reopened from its
            // descriptor; the next lock drops that count.
            ++handle->uses_;
            budget_->touchLocked(*handle);
            base = handle;
            baseDescriptor = handle->descriptor_;
        }
    }
    // Opened again from the top down; each one reopened is kept, so that its siblings and
    // children find it open.
    for (auto next = closed.rbegin(); next != closed.rend(); ++next) {
        const FolderHandle& handle = **next;
        // Reopened outside the lock, as the open may block.
        const int opened = handle.reopen(baseDescriptor);
        std::vector<int> closing;
        {
            std::lock_guard guard(budget_->mutex_);
            // The use moves down the chain: the previous base loses its count and the newly opened
            // folder takes one. On failure it is only dropped, so a failed Use, which never calls
            // release, leaves no count behind.
            if (base)
                --base->uses_;
            if (opened < 0) {
                budget_->evictLocked(budget_->capacity_, closing);
            } else {
                if (handle.descriptor_ >= 0) {
                    closing.push_back(opened);   // another thread was quicker
                } else {
                    handle.descriptor_ = opened;
                    budget_->addLocked(handle);
                }
                ++handle.uses_;
                budget_->touchLocked(handle);
                budget_->evictLocked(budget_->capacity_, closing);
                base = &handle;
                baseDescriptor = handle.descriptor_;
            }
        }
        closeAll(closing);
        if (opened < 0)
            return opened;
    }
    // On success this is this handle's descriptor, with uses_ raised by one until release.
    return baseDescriptor;
}

void FolderHandle::release() const
{
    if (!budget_)
        return;
    std::vector<int> closing;
    {
        std::lock_guard guard(budget_->mutex_);
        --uses_;
        // Eviction runs only when this handle's use has left the budget over capacity.
        if (budget_->open_ > budget_->capacity_)
            budget_->evictLocked(budget_->capacity_, closing);
    }
    closeAll(closing);
}

int FolderHandle::reopen(int parent) const
{
    const int descriptor = parent_ ? openInside(parent, name_.c_str(), budget_) : openPath(name_, followsLink_);
    if (descriptor < 0)
        return errno == ELOOP ? -ENOTDIR : -errno;
    struct stat self {};
    // A folder with another device or inode now at this name is refused rather than used.
    if (::fstat(descriptor, &self) != 0 || self.st_dev != device_ || self.st_ino != inode_) {
        ::close(descriptor);
        return -ENOENT;   // another folder took its place
    }
    return descriptor;
}

int FolderHandle::openPath(const std::string& path, bool followsLink)
{
    const int flags = folderFlags | (followsLink ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(path.c_str(), flags);
    // The fallback runs only for an absolute path too long to open whole: it walks from "/" with
    // openat, closing each folder, and follows a link only at the last component when followsLink.
    if (descriptor >= 0 || errno != ENAMETOOLONG || path.empty() || path.front() != '/')
        return descriptor;
    int folder = ::open("/", folderFlags);
    const PathComponents components(path);
    for (auto part = components.begin(); folder >= 0 && part != components.end(); ++part) {
        const std::string component(*part);
        const bool follows = followsLink && part.isLast();
        const int next = ::openat(folder, component.c_str(), folderFlags | (follows ? 0 : O_NOFOLLOW));
        // The failing openat's errno is saved across close, so the caller sees it.
        const int error = errno;
        ::close(folder);
        folder = next;
        errno = error;
    }
    return folder;
}

int FolderHandle::openInside(int parent, const char* name, DescriptorBudget* budget)
{
    const int descriptor = ::openat(parent, name, folderFlags | O_NOFOLLOW);
    if (descriptor >= 0 || !budget || !outOfDescriptors(errno))
        return descriptor;
    // When descriptors run out, the budget sheds some and the open is tried once more.
    budget->shed();
    return ::openat(parent, name, folderFlags | O_NOFOLLOW);
}
