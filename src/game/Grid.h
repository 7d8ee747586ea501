#pragma once
// A rectangular grid of cells, row-major (index x + y * width). The level uses
// it twice: once for the tiles and once for the animations drawn over them.
//
// Coordinates outside the grid either wrap around (per axis, when the wrap
// flag is set) or read as the default cell. Reads outside hand out a scratch
// copy of the default cell, so code that writes through the reference it got
// from Get can never touch memory outside the grid.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

template <typename T>
class CGrid {
public:
    CGrid() = default;
    virtual ~CGrid() = default;

    // Replaces the cells by width x height default cells. Sizes below 1 leave an
    // empty grid: every coordinate is then outside.
    virtual void Create(int width, int height, const std::string& name)
    {
        m_name = name;
        if (width < 1 || height < 1) {
            width = 0;
            height = 0;
        }
        m_width = width;
        m_height = height;
        m_cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), T{});
        Fill(m_default);
    }

    virtual void Fill(const T& cell)
    {
        for (T& c : m_cells)
            c = cell;
    }

    virtual void Set(int x, int y, const T& cell)
    {
        if (Map(x, y))
            m_cells[Index(x, y)] = cell;
    }

    virtual T& Get(int x, int y)
    {
        if (Map(x, y))
            return m_cells[Index(x, y)];
        m_scratch = m_default;
        return m_scratch;
    }

    const T& Get(int x, int y) const
    {
        if (Map(x, y))
            return m_cells[Index(x, y)];
        return m_default;
    }

    // Keeps the part of the old cells that lies inside the new size; new cells
    // get the default cell.
    void Resize(int width, int height)
    {
        if (width < 1 || height < 1 || (width == m_width && height == m_height))
            return;
        std::vector<T> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), m_default);
        for (int y = 0; y < height && y < m_height; ++y)
            for (int x = 0; x < width && x < m_width; ++x)
                cells[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)] =
                    m_cells[Index(x, y)];
        m_cells = std::move(cells);
        m_width = width;
        m_height = height;
    }

    // True when (x, y) names a cell, after wrapping the axes that wrap.
    bool Contains(int x, int y) const { return Map(x, y); }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::string& Name() const { return m_name; }

    bool m_wrapHorizontal = false;
    bool m_wrapVertical = false;
    T m_default{};

private:
    static bool WrapAxis(int& v, int size)
    {
        if (size <= 0)
            return false;
        v %= size;
        if (v < 0)
            v += size;
        return true;
    }

    bool Map(int& x, int& y) const
    {
        if (m_wrapHorizontal) {
            if (!WrapAxis(x, m_width))
                return false;
        } else if (x < 0 || x >= m_width) {
            return false;
        }
        if (m_wrapVertical) {
            if (!WrapAxis(y, m_height))
                return false;
        } else if (y < 0 || y >= m_height) {
            return false;
        }
        return true;
    }

    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }

    int m_width = 0;
    int m_height = 0;
    std::string m_name;
    std::vector<T> m_cells;
    T m_scratch{};
};
