#pragma once

#include "Core/Lifetime.h"
#include "UI/UIBrand.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class Object;
class TextureBase;
} // namespace engine

namespace engine::ui {
class RectTransform;
} // namespace engine::ui

namespace quamel {

/// Fills a container (normally a scroll view's content) with a grid of avatar tiles made in code: a thumbnail, a
/// name, a meta line, optional favourite and delete buttons in the top corners, a download overlay and the
/// selection tint. Every render rebuilds the whole grid, so render when the data changes, never every frame.
///
/// A tile is named "Tile_" and its key (its index when it has none); its "Thumb", "ProgressLabel", "ProgressTrack"
/// and "ProgressFill" keep their names, so that a caller may update a thumbnail or a download's progress in place
/// between renders. Main thread only.
class AvatarTileGrid {
public:
    AvatarTileGrid() = delete;

    /// One tile, filled by the caller. Names and meta texts come from other people and are shown as written.
    struct TileVM {
        /// The tile's identity (a library hash, a pool file name or a catalogue id); it names the tile object.
        std::string key;
        std::string display_name;
        /// In bytes; 0 or less is unknown.
        std::int64_t size = 0;
        /// Shown in place of the size line when not empty.
        std::string meta_text;
        /// Shown as it is; the grid keeps it only while the tile lives.
        std::shared_ptr<engine::TextureBase> thumb;
        bool favorited = false;
        bool inLibrary = false;
        bool isDownloading = false;
        /// 0 to 1; values outside are clamped.
        float downloadProgress = 0;
        bool isSelected = false;
        std::function<void()> OnTap;
        /// When set, the favourite button is built and calls it.
        std::function<void()> OnToggleFavorite;
        /// When set, the delete button is built and calls it.
        std::function<void()> OnDelete;
    };

    /// What the last render built: one tile object an entry (the name is historical). One per grid, kept by the
    /// caller and handed to every render, which removes the tiles it lists before building the new ones.
    struct RenderState {
        std::vector<engine::Ref<engine::Object>> rows;
    };

    static constexpr float TileW = 200;
    static constexpr float TileH = 240;
    static constexpr float TileGap = 12;

    static constexpr glm::vec4 TileBg{0.16F, 0.16F, 0.20F, 0.95F};
    static constexpr glm::vec4 TileBgHover{0.22F, 0.22F, 0.28F, 1.0F};
    static constexpr glm::vec4 TileText{0.92F, 0.92F, 0.96F, 1.0F};
    static constexpr glm::vec4 TileTextDim{0.65F, 0.65F, 0.72F, 1.0F};
    static constexpr glm::vec4 TileSelected = UIBrand::Selected;
    static constexpr glm::vec4 FavoriteGold{1.0F, 0.78F, 0.20F, 1.0F};

    /// Replaces the tiles listed in `state` with one tile for each of `tiles`, in rows as wide as the container
    /// allows (a container not laid out yet counts as 680 wide), a short row centred, and sets the container's
    /// height to hold them. Without a container nothing happens. Without a state the tiles of earlier renders stay.
    /// An empty list removes the tiles and keeps the container's height.
    static void Render(engine::ui::RectTransform* container, std::span<const TileVM> tiles, RenderState* state);
};

} // namespace quamel
