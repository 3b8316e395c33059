#include "lumivex/PG3Data.h"

const int PG3Data::m_TETFaceIndex[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
const int PG3Data::m_PyramidFaceIndex[5][4] = {
    {0, 1, 2, 3}, {0, 4, 1, -1}, {1, 4, 2, -1}, {2, 4, 3, -1}, {3, 4, 0, -1}};
const int PG3Data::m_PrisamFaceIndex[5][4] = {
    {0, 1, 2, -1}, {3, 5, 4, -1}, {0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
const int PG3Data::m_HexFaceIndex[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                           {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
const int PG3Data::m_PyramidFaceNum[5] = {4, 3, 3, 3, 3};
const int PG3Data::m_PrismFaceNum[5] = {3, 3, 4, 4, 4};

const int PG3Data::m_TETEdgeIndex[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 2}, {2, 3}};
const int PG3Data::m_PyramidEdgeIndex[8][2] = {{0, 1}, {0, 3}, {0, 4}, {1, 2},
                                               {1, 4}, {2, 3}, {2, 4}, {3, 4}};
const int PG3Data::m_PrisamEdgeIndex[9][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 4},
                                              {2, 5}, {3, 4}, {3, 5}, {4, 5}};
const int PG3Data::m_HexEdgeIndex[12][2] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                                            {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};

const int PG3Data::m_HexSecondCenterEdgeIndex[12][2] = {
    {0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
const int PG3Data::m_HexSecondCenterEdgeNode[12] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
const int PG3Data::m_HexSecondCenterFaceNode[6] = {8, 13, 14, 15, 16, 17};
const int PG3Data::m_HexSecondCenterEdgeFaceNode[6][4] = {
    {4, 5, 6, 7}, {11, 10, 9, 8}, {0, 8, 1, 4}, {1, 9, 2, 5}, {2, 10, 3, 6}, {3, 11, 0, 7}};
const int PG3Data::m_HexFaceExtraIndex[6][5] = {{4, 5, 6, 7, 8},   {12, 11, 10, 9, 13},
                                                {0, 9, 1, 4, 14},  {1, 10, 2, 5, 15},
                                                {2, 11, 3, 6, 16}, {3, 12, 0, 7, 17}};

void PG3Data::clear() {
    m_CellArray.RemoveAll();
    m_PointArray.RemoveAll();
}
