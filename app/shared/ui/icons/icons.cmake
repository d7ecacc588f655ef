# The Material Symbols the app shows, copied from the npm package into a Qt resource of pemberwick_ui.
# An entry is "<style>/<name>"; ui::icon() finds "outlined/<name>" as "<name>" and other styles by the full entry.
set(PEMBERWICK_ICONS
  outlined/account_balance_wallet
  outlined/add
  outlined/archive
  outlined/arrow_back
  outlined/celebration
  outlined/check
  outlined/check_box
  outlined/check_box_outline_blank
  outlined/checklist
  outlined/close
  outlined/cloud_done
  outlined/cloud_off
  outlined/delete
  outlined/directions_car
  outlined/edit
  outlined/error
  outlined/event
  outlined/favorite
  outlined/featured_seasonal_and_gifts
  outlined/fitness_center
  outlined/flight
  outlined/grid_view
  outlined/handyman
  outlined/home
  outlined/info
  outlined/lightbulb
  outlined/list
  outlined/lock
  outlined/lock_open
  outlined/logout
  outlined/luggage
  outlined/mail
  outlined/medical_services
  outlined/menu
  outlined/menu_book
  outlined/more_vert
  outlined/pets
  outlined/privacy_tip
  outlined/refresh
  outlined/restaurant
  outlined/school
  outlined/search
  outlined/settings
  outlined/shield
  outlined/shopping_bag
  outlined/shopping_cart
  outlined/sort
  outlined/sync
  outlined/visibility
  outlined/visibility_off
  outlined/key
  outlined/qr_code_2
  outlined/content_copy
  outlined/fingerprint
  outlined/devices
  outlined/mobile_lock_portrait
  outlined/download
  outlined/public
  outlined/description
  outlined/do_not_disturb_on
  outlined/warning
  outlined/work
  outlined/yard
  outlined/drag_indicator
  outlined/keyboard_arrow_down
  outlined/keyboard_arrow_up
  outlined/star
  outlined/star-fill
  outlined/sticky_note_2
  rounded/lock
)

set(material_symbols "${PROJECT_SOURCE_DIR}/node_modules/@material-symbols/svg-400")
if(NOT EXISTS "${material_symbols}/outlined")
  message(FATAL_ERROR "The Material Symbols icons are missing (${material_symbols}). Run scripts/setup first.")
endif()

set(icon_dir "${CMAKE_CURRENT_BINARY_DIR}/icons")
set(icon_files)
foreach(entry IN LISTS PEMBERWICK_ICONS)
  if(NOT EXISTS "${material_symbols}/${entry}.svg")
    message(FATAL_ERROR "Icon ${entry} is not in ${material_symbols}. Check the name or run scripts/setup.")
  endif()
  configure_file("${material_symbols}/${entry}.svg" "${icon_dir}/${entry}.svg" COPYONLY)
  list(APPEND icon_files "${icon_dir}/${entry}.svg")
endforeach()
qt_add_resources(pemberwick_ui pemberwick_icons PREFIX "/icons" BASE "${icon_dir}" FILES ${icon_files})
