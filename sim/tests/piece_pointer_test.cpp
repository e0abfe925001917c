/*
 * Checks that tiles are laid out in centred rows and that a pointer can pick, drag, turn and
 * release them. Board points are projected to image pixels through the scene's camera, handed to
 * the pointer as a mouse would give them, and the resulting board positions are compared in
 * millimetres. A rendered frame then confirms that the moved piece appears where the same
 * projection puts it.
 */
#include "sim/piece_pointer.h"
#include "sim/virtual_table.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

cv::Point2f Pixel(const TableScene& scene, cv::Point2f board) {
    // The result is homogeneous. With a tilted camera the third component changes across the
    // board, so the division is needed to get pixels.
    const cv::Vec3d p = VirtualTable::BoardToImage(scene.camera) * cv::Vec3d(board.x, board.y, 1.0);
    return {static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2])};
}

TEST(PiecePointer, PicksTheTopPieceAndMovesItWithThePointer) {
    TableScene scene;
    scene.camera.tilt = 20.0f;
    scene.camera.rotation = 30.0f;
    const cv::Mat picture(32, 32, CV_8UC3, cv::Scalar(200, 50, 50));
    scene.pieces = LayOutTiles({picture, picture, picture}, {5, 6});
    ASSERT_EQ(scene.pieces.size(), 3u);
    EXPECT_EQ(scene.pieces[0].value, 5);
    EXPECT_EQ(scene.pieces[2].value, 2) << "values past the list are the tile's position";
    const cv::Point2f first = scene.pieces[0].centre;

    PiecePointer pointer;
    EXPECT_FALSE(pointer.Press(scene, Pixel(scene, {130.0f, 95.0f}))) << "nothing there";
    // The tile is grabbed off its centre on purpose. The later move goes to the grab point plus
    // (40, 20), so the tile must travel by that much rather than jump its centre to the pointer.
    ASSERT_TRUE(pointer.Press(scene, Pixel(scene, first + cv::Point2f(3.0f, -2.0f))));
    // Later pieces are drawn on top, so picking moves tile 0 to the end of the list. Its index
    // becomes 2, which is why the checks below read pieces[2].
    ASSERT_EQ(pointer.Picked(), std::optional<int>(2)) << "the picked tile comes to the top";
    EXPECT_EQ(scene.pieces[2].value, 5);
    pointer.Move(scene, Pixel(scene, first + cv::Point2f(43.0f, 18.0f)));
    EXPECT_NEAR(scene.pieces[2].centre.x, first.x + 40.0f, 0.05);
    EXPECT_NEAR(scene.pieces[2].centre.y, first.y + 20.0f, 0.05);
    pointer.Turn(scene, 30.0f);
    EXPECT_FLOAT_EQ(scene.pieces[2].rotation, 30.0f);
    pointer.Release();
    EXPECT_FALSE(pointer.Picked().has_value());
    pointer.Move(scene, Pixel(scene, {0.0f, 0.0f}));
    EXPECT_NEAR(scene.pieces[2].centre.x, first.x + 40.0f, 0.05) << "a released piece stays put";

    VirtualTable table;
    const TableFrame frame = table.Render(scene);
    EXPECT_EQ(frame.truth.pieces[2].value, 5);
    const cv::Point2f shown = frame.truth.pieces[2].centre;
    const cv::Point2f expected = Pixel(scene, first + cv::Point2f(40.0f, 20.0f));
    EXPECT_NEAR(shown.x, expected.x, 0.5);
    EXPECT_NEAR(shown.y, expected.y, 0.5);
}

TEST(LayOutTiles, RowsAreCentredOnTheBoard) {
    const cv::Mat picture(8, 8, CV_8UC1, cv::Scalar(0));
    const std::vector<Piece> one = LayOutTiles({picture}, {});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].centre, cv::Point2f(0.0f, 0.0f));
    // Three tiles take 3 * 30 + 2 * 10 = 110 of the 130 mm, while a fourth would need 150.
    const std::vector<Piece> many =
        LayOutTiles(std::vector<cv::Mat>(7, picture), {}, 30.0f, 10.0f, {130.0f, 100.0f});
    ASSERT_EQ(many.size(), 7u);
    // Three to a row: rows of 3, 3 and 1, 40 mm apart.
    EXPECT_EQ(many[0].centre, cv::Point2f(-40.0f, -40.0f));
    EXPECT_EQ(many[5].centre, cv::Point2f(40.0f, 0.0f));
    // The seventh tile is alone in its row, so it sits at x = 0 and not in the first column.
    EXPECT_EQ(many[6].centre, cv::Point2f(0.0f, 40.0f));
    EXPECT_TRUE(LayOutTiles({}, {}).empty());
}

}  // namespace
}  // namespace sim
