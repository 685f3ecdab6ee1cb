#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
class RichText;
}  // namespace engine

namespace platform {

// A line chart: named categories, each a line with its material and style and a list of (x, y)
// points, and a vertical view (origin and size). Changes are made inside a batch; when the batch
// closes, the chart's data is written as text into its data label, so that a scene snapshot shows
// what a renderer would draw. Main thread.
class LineChart final : public engine::Component {
public:
    struct LineStyle {
        std::string material;
        float thickness = 2.f;
        bool fill = false;
        float pointSize = 0.f;  // 0: no point markers
        bool operator==(const LineStyle&) const = default;
    };
    struct Category {
        std::string name;
        LineStyle style;
        std::vector<std::pair<double, double>> points;  // (x, y) in the order added
    };

    void startBatch();
    // Closes the batch and refreshes the data label.
    void endBatch();
    bool inBatch() const { return batchDepth > 0; }

    void clear();
    // A category of that name again replaces the earlier one.
    void addCategory(const std::string& name, const LineStyle& style);
    // False (nothing added) for an unknown category.
    bool addPointToCategory(std::string_view category, double x, double y);
    void setVerticalViewOrigin(double origin) { viewOrigin = origin; }
    void setVerticalViewSize(double size) { viewSize = size; }

    const std::vector<Category>& categories() const { return lines; }
    const Category* category(std::string_view name) const;
    double verticalViewOrigin() const { return viewOrigin; }
    double verticalViewSize() const { return viewSize; }
    int closedBatches() const { return batches; }

    // "view 0..20; player0 (1, 10) (2, 12); player1 (1, 4)" and so on.
    std::string describe() const;

    // The chart's object "name" under parent, with its data label child "ChartData".
    static LineChart* build(engine::GameObject& parent, const std::string& name = "Chart");

private:
    engine::RichText* dataLabel = nullptr;
    std::vector<Category> lines;
    double viewOrigin = 0;
    double viewSize = 0;
    int batchDepth = 0;
    int batches = 0;
};

}  // namespace platform
