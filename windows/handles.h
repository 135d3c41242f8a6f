#ifndef HANDLES_H
#define HANDLES_H

#include <windows.h>

#include <utility>

// Owns one Win32 handle and gives it back to the system with Release when
// it goes. Moves, never copies.
template <class Handle, void (*Release)(Handle)>
class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle)
        : m_handle(handle)
    {
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;
    UniqueHandle(UniqueHandle &&other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // Gives the handle up without releasing it (the system has already).
    Handle release() { return std::exchange(m_handle, nullptr); }

    void reset(Handle handle = nullptr)
    {
        if (m_handle)
            Release(m_handle);
        m_handle = handle;
    }

private:
    Handle m_handle = nullptr;
};

template <class Handle>
void deleteGdiObject(Handle handle)
{
    DeleteObject(handle);
}

inline void deleteDc(HDC dc)
{
    DeleteDC(dc);
}

inline void destroyWindow(HWND window)
{
    DestroyWindow(window);
}

using FontHandle = UniqueHandle<HFONT, deleteGdiObject<HFONT>>;
using BitmapHandle = UniqueHandle<HBITMAP, deleteGdiObject<HBITMAP>>;
using MemoryDcHandle = UniqueHandle<HDC, deleteDc>;
using WindowHandle = UniqueHandle<HWND, destroyWindow>;

// Selects an object into a device context for as long as it lives.
class SelectedObject
{
public:
    SelectedObject(HDC dc, HGDIOBJ object)
        : m_dc(dc),
          m_previous(SelectObject(dc, object))
    {
    }
    SelectedObject(const SelectedObject &) = delete;
    SelectedObject &operator=(const SelectedObject &) = delete;
    ~SelectedObject() { SelectObject(m_dc, m_previous); }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// A window's device context for painting, between BeginPaint and EndPaint.
class PaintDc
{
public:
    explicit PaintDc(HWND window)
        : m_window(window),
          m_dc(BeginPaint(window, &m_paint))
    {
    }
    PaintDc(const PaintDc &) = delete;
    PaintDc &operator=(const PaintDc &) = delete;
    ~PaintDc() { EndPaint(m_window, &m_paint); }

    HDC get() const { return m_dc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};

#endif // HANDLES_H
