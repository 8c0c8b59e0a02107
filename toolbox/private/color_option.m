function own = color_option(value, who)
% Colours of one's own for display types: VALUE is an N x 2 cell array of
% {type, colour} rows, the type a display layout and its mask
% ("TDTDTD masked", "TTTTTT unmasked"), the colour an RGB triple in [0, 1]
% or "#rrggbb". OWN has the fields names (a cell row) and rgb (N x 3).
own = struct('names', {{}}, 'rgb', zeros(0, 3));
if isempty(value)
    return;
end
if ~iscell(value) || size(value, 2) ~= 2
    error('%s: colors must be a cell array of {type, colour} rows, as {''TDTDTD masked'', [0 0.45 0.7]}.', who);
end
for i = 1:size(value, 1)
    name = value{i, 1};
    if ~ischar(name) || isempty(regexp(name, '^[TD.]+ (masked|unmasked)$', 'once'))
        error('%s: colors: "%s" is not a display and mask such as "TDTDTD masked".', who, ...
              char_of(name));
    end
    own.names{end + 1} = name;
    own.rgb(end + 1, :) = rgb_of(value{i, 2}, name, who);
end
end

function rgb = rgb_of(colour, name, who)
rgb = [];
if ischar(colour) && ~isempty(regexp(colour, '^#[0-9a-fA-F]{6}$', 'once'))
    rgb = hex2dec({colour(2:3), colour(4:5), colour(6:7)})' / 255;
elseif isnumeric(colour) && isreal(colour) && numel(colour) == 3 && all(colour >= 0 & colour <= 1)
    rgb = double(colour(:)');
end
if isempty(rgb)
    error('%s: colors: the colour of "%s" must be an RGB triple in [0, 1] or "#rrggbb".', who, name);
end
end

function s = char_of(name)
s = '?';
if ischar(name)
    s = name;
end
end
