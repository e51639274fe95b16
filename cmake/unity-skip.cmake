# Sources compiled on their own in unity builds: each defines a file-local name that another
# source of its folder defines too. Listed as folder/file.cpp.
set(KARVELL_UNITY_SKIP
  cad/model/CAD.Geometry.cpp
  cad/model/CAD.Labels.cpp
  cad/model/CAD.PolyInfo.cpp
  cad/model/CAD.PolyInfo_test.cpp
  cad/model/CAD.PolyOutline.cpp
  cad/model/CAD.Routines.cpp
  cad/model/CAD.TextFrames.cpp
  cad/model/CadArray.Stream_test.cpp
  cad/model/CadArray_test.cpp
  cad/model/VecCAD.Dims.cpp
  cad/model/VecCAD.Split_test.cpp
  cad/model/VecCAD.Text.cpp
  cad/model/VecCAD.cpp
  cad/paint/MetafileRecords_test.cpp
  cad/paint/quorcad_test.cpp
)
