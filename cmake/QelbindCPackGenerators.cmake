# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the Debian
# package's kit lives in /opt/qelbind; the archive's at its top.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/qelbind)
endif()
