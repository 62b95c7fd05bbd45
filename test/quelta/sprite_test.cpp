#include "vga_core_fixture.h"

#include "tests/catalogue_routines.h"
#include "tests/sprite/sprite.h"

#include <cstdio>

namespace {
using quelta::test::BoardTest;
class SpriteTest : public BoardTest {};

TEST_F(SpriteTest, experiment)
{
    Automatic = 1;
    config_msbyte = card->config().config_base;
    qltsprt();
    for (int i = 0; i < 10; ++i)
        std::printf("%d: %04X %04X %04X   exp %04X %04X %04X\n", i, hw_crc_array[i][0], hw_crc_array[i][1], hw_crc_array[i][2],
            sprite_8bit_CRC_values[i][0], sprite_8bit_CRC_values[i][1], sprite_8bit_CRC_values[i][2]);
    for (int i = 1; i <= 4; ++i)
        for (int j = i + 1; j <= 4; ++j) {
            std::printf("%d^%d:", i, j);
            for (int c = 0; c < 3; ++c)
                std::printf(" %04X/%04X", hw_crc_array[i][c] ^ hw_crc_array[j][c],
                    sprite_8bit_CRC_values[i][c] ^ sprite_8bit_CRC_values[j][c]);
            std::printf("\n");
        }
}
} // namespace
