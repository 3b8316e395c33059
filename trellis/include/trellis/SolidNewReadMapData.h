// CSolidNewReadMapData: where the PG3 reader put one cell of the file: the solid that owns it
// and the cell inside that solid's cell vector.
#pragma once

class CSolidDataNew;
class CSolidBasicCell;

class CSolidNewReadMapData {
public:
    CSolidDataNew* m_pSolid = nullptr;
    CSolidBasicCell* m_pCell = nullptr;
};
