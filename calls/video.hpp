// Video frames in named shared memory: the read-only reader of a block another process writes, the
// feed of one shown stream that takes whole frames only (at the largest size its views show it at), and
// demo blocks painted by a thread of ours.
//
// A block: "BRV1", width, height, stride (u32 each, little-endian), a sequence (u64, odd while a frame
// is written), 40 bytes not read, then height rows of stride bytes, blue, green, red, alpha.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

namespace wemb::calls::video {

inline constexpr std::size_t header_size = 64;
// Every block's name begins so; what follows "Local\" is the shared-memory object's name.
inline constexpr std::string_view name_prefix = "Local\\wemb-video-";

// A read-only view of one block. Move-only; unmaps and closes when destroyed.
class Reader {
public:
    // The block of this name and announced size, or none: a name without the prefix, a size that leaves
    // no pixels, an object that cannot be opened or mapped, or one smaller than announced.
    static std::optional<Reader> open(std::string_view name, std::uint64_t size);

    Reader(Reader &&other) noexcept;
    Reader &operator=(Reader &&other) noexcept;
    ~Reader();

    // A reader of its own over the same block (the frame thread's), or none when it cannot be mapped.
    std::optional<Reader> twin() const;

    std::uint64_t size() const { return size_; }
    const std::uint8_t *view() const { return view_; }
    // The sequence as the writer left it now.
    std::uint64_t sequence() const;

private:
    Reader(int fd, const std::uint8_t *view, std::uint64_t size) : fd_(fd), view_(view), size_(size) {}
    void release();

    int fd_ = -1;
    const std::uint8_t *view_ = nullptr;
    std::uint64_t size_ = 0;
};

// A whole frame copied out of a block.
struct Frame {
    std::uint64_t sequence = 0;
    QImage image;
};

// The memory of a stream's pictures: a picture's buffer comes back once its last copy goes, on any
// thread, so that a new frame needs no fresh memory (and the system no fresh pages) 30 times a second.
class FrameBuffers : public std::enable_shared_from_this<FrameBuffers> {
public:
    // A picture of this size over a buffer that came back, or a new one; null when there is no memory.
    QImage image(int width, int height);

private:
    struct Lent;
    static void give_back(void *lent);

    std::mutex mutex_;
    std::size_t bytes_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> free_;
};

// The frame the block holds, when it is complete, newer than `seen`, has a sound header and fits in
// the block, and was not rewritten while it was copied; its picture is over a buffer of `buffers` when
// given.
std::optional<Frame> read_frame(const Reader &reader, std::uint64_t seen, FrameBuffers *buffers = nullptr);
// The same frame made no larger than `within` (keeping its shape), scaled straight from the block: the
// only copy of it is the smaller picture. A frame that fits is copied whole.
std::optional<Frame> read_frame_within(const Reader &reader, std::uint64_t seen, QSize within,
                                       FrameBuffers *buffers = nullptr);

// The sizes at which the views of one stream show it, touched by the UI thread only. Each view holds a
// claim while it exists; the stream is read at the largest size shown, and whole while any view shows
// it without a size (or while none shows it at all).
class Sizes : public std::enable_shared_from_this<Sizes> {
public:
    // One view's entry; it goes with the claim.
    class Claim {
    public:
        Claim(Claim &&other) noexcept;
        Claim &operator=(Claim &&other) noexcept;
        ~Claim();

        // The view shows the stream within `pixels` (device pixels); an empty size shows it whole.
        void show(QSize pixels);
        // The view does not show the stream now: its size no longer counts.
        void hide();

    private:
        friend class Sizes;
        Claim(std::shared_ptr<Sizes> sizes, std::uint64_t id) : sizes_(std::move(sizes)), id_(id) {}
        void release();

        std::shared_ptr<Sizes> sizes_;
        std::uint64_t id_ = 0;
    };

    // A new view's claim, which counts once it shows.
    Claim claim();
    // The size to read frames within: empty for whole frames.
    QSize within() const;
    // Grows with every change of what `within` answers.
    std::uint64_t revision() const { return revision_; }

private:
    void set(std::uint64_t id, std::optional<QSize> pixels);

    // The shown views' sizes by claim.
    std::map<std::uint64_t, QSize> shown_;
    std::uint64_t next_ = 1;
    std::uint64_t revision_ = 0;
};

// One shown video stream, touched by the UI thread only.
struct Feed {
    std::optional<Reader> reader;
    std::string identity;
    std::string track;
    bool screen = false;
    // The sequence of the last frame taken; 0 when the reader is (re)opened.
    std::uint64_t seen = 0;
    // The last frame taken; null until the first.
    QImage image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<FrameBuffers> buffers = std::make_shared<FrameBuffers>();
    // Set while the views say how large they show the stream: the frame thread's side.
    struct Shown;
    std::shared_ptr<Shown> shown;
    // What the views claim; each `take` follows it.
    std::shared_ptr<Sizes> sizes = std::make_shared<Sizes>();
    std::uint64_t sizes_seen = 0;

    // Reads at the size the views claim now, then takes the newest whole frame; whether there was one, so
    // that the view redraws.
    bool take();
    // Follows a new block of the same stream.
    void reopen(std::string_view name, std::uint64_t size);
    // The views show the stream within `pixels` (device pixels). From now on its frames are read by the
    // process's frame thread ("wemb-frames") as soon as they are whole, made no larger than that, and
    // `take` only hands the newest over: the UI thread copies nothing. An empty size reads whole frames
    // in `take` again.
    void show_within(QSize pixels);
};

// A demo block with its painter thread; clearing `running` ends the painter, which then lets the block go.
struct DemoScreen {
    std::string name;
    std::uint64_t size = 0;
    std::shared_ptr<std::atomic<bool>> running;
};

// A new demo block of this frame size ("Local\wemb-video-demo-<pid>-<n>"), painted every 33 ms with a
// moving white bar over a gradient; none when it cannot be made.
std::optional<DemoScreen> demo_screen(std::uint32_t width, std::uint32_t height);

// Frame k of the demo painting, written into pixels of width × height.
void paint_demo(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint64_t k);

} // namespace wemb::calls::video
