/*
 * Keeps chart data in memory and renders it as one line of text. Categories and points go into a
 * list searched by exact name, in the order they were added. Changes show in the label only when
 * the outermost batch closes and endBatch() stores the result of describe() there.
 */
#include "platform/LineChart.h"

#include <cstdio>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ui/RichText.h"

namespace platform {

namespace {

// %g keeps six significant digits and drops trailing zeros: 20.0 gives "20", 1234567 gives
// "1.23457e+06".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void LineChart::startBatch() {
    ++batchDepth;
}

void LineChart::endBatch() {
    if (batchDepth > 0) --batchDepth;
    // An inner batch ends here: with two starts, the first end leaves depth 1 and the label
    // untouched.
    if (batchDepth > 0) return;
    ++batches;
    if (dataLabel) dataLabel->text = describe();
}

void LineChart::clear() {
    lines.clear();
}

void LineChart::addCategory(const std::string& name, const LineStyle& style) {
    for (auto& c : lines) {
        if (c.name == name) {
            // Replacing in place keeps the category's position but drops its points.
            c = Category{name, style, {}};
            return;
        }
    }
    lines.push_back(Category{name, style, {}});
}

bool LineChart::addPointToCategory(std::string_view name, double x, double y) {
    for (auto& c : lines) {
        if (c.name == name) {
            c.points.emplace_back(x, y);
            return true;
        }
    }
    return false;
}

const LineChart::Category* LineChart::category(std::string_view name) const {
    // The pointer goes into the vector, so a later addCategory() or clear() can invalidate it.
    for (const auto& c : lines)
        if (c.name == name) return &c;
    return nullptr;
}

std::string LineChart::describe() const {
    std::string out = "view " + number(viewOrigin) + ".." + number(viewOrigin + viewSize);
    for (const auto& c : lines) {
        out += "; " + c.name;
        if (!c.style.material.empty()) out += " [" + c.style.material + "]";
        for (const auto& [x, y] : c.points) out += " (" + number(x) + ", " + number(y) + ")";
    }
    return out;
}

LineChart* LineChart::build(engine::GameObject& parent, const std::string& name) {
    engine::GameObject* obj = parent.engine().createObject(name, &parent);
    auto* chart = obj->addComponent<LineChart>();
    engine::GameObject* data = parent.engine().createObject("ChartData", obj);
    chart->dataLabel = data->addComponent<engine::RichText>();
    chart->dataLabel->text = chart->describe();
    return chart;
}

}  // namespace platform
